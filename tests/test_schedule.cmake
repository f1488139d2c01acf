# Read by CTest (not at configure time) after each test program's tests are
# listed; orvelle_listed_tests holds that program's test names.
#
# COST: the slow tests start first, so that on a machine of two or three
# cores none of them is left running alone at the end of the run. The
# figures are seconds under the sanitizers, as measured on a busy 15-core
# machine; only their order matters. A fresh clone has no timings of its
# own yet (CTest keeps those in Testing/Temporary), so these stand in.
#
# LABELS accuracy_sweep: cases that only compare figures measured on
# rendered scenes with their truth, sweeping places, cameras or seeds
# through the same code. The normal pass runs them all; the sanitizer pass
# leaves them out (ctest -LE accuracy_sweep) but keeps one case of each
# sweep, so that every kind of rendered scene still runs under the
# sanitizers. docs/DEVELOPING.md lists them.

set(orvelle_test_costs
    "^LensSurvey\\.EstimateFollowsTheTrueError" 100
    "^RobustCommandLine\\.PicturesWithNothingOnTheBoardGiveNoDrawing$" 66
    "^PlacesAndSides/ThickPlateInspection\\." 27
    "^BatchTrace\\.GivesWhatOneCallPerPhotoGivesInTheirOrder$" 17
    "^FitOutline\\.SidesBesideBlurredCornersKeepTheirPlace$" 14
    "^ThickShopPhotos\\." 14
    "^SharedConfig\\.CommandsStartedTogetherKeepBothCorrections$" 14
    "^SharedConfig\\.AHeldLockMakesACommandWaitThenGiveUp$" 12
    "^ShopPhotosInTheWindow\\." 11
    "^RectangleCorners\\.FoundWithinAFifthOfAPixelOnTiltedNoisyPhotos$" 11
    "^FarFromTheCamera/SquareCornersOfAThickPart\\." 11
    "^SubpixelCorners\\.BothEndsOfAShortChamferGetTheirVertexBack$" 11
    "^StoreTrust\\." 7
    "^LensPhotos\\." 7
    "^PartInspection\\.VerdictsHoldAcrossRandomPlatesAndPlacements$" 8
    "^CheckerboardEdgeTest\\." 6
    "^RemainingErrorTest\\." 6
    "^InspectCommand\\." 6
    "^CommandLine\\." 4
    "^CamerasAndThicknesses/FootprintOfAThickPart\\." 4
    "^BatchTrace\\." 6
    "^CalibrationTest\\." 4
    "^InspectWindow\\." 5
    "^RenderedSetTest\\." 4
    "^RunResponsiveness\\." 5)

# Every case of these sweeps but the one whose name ends as given ("-":
# the sweep is one test, and other tests run its kind of scene).
set(orvelle_accuracy_sweeps
    "^LensSurvey\\.EstimateFollowsTheTrueError" -
    "^PlacesAndSides/ThickPlateInspection\\.PassesAtItsFootprintAndNotAtItsShadow/" "face_down_square$"
    "^FarFromTheCamera/SquareCornersOfAThickPart\\.LieOnTheirTrueVertices/" "/a$"
    "^CamerasAndThicknesses/FootprintOfAThickPart\\.IsTracedAtItsTrueSizeWithEveryHole/" "over_the_middle_1_8$"
    "^RemainingErrorTest\\.TheEstimateIsTheTypicalTrueErrorOfSetsOf5To20Views$" -)

foreach(orvelle_test IN LISTS orvelle_listed_tests)
    set(orvelle_cost "")
    set(orvelle_pairs ${orvelle_test_costs})
    while(orvelle_pairs)
        list(POP_FRONT orvelle_pairs orvelle_pattern orvelle_seconds)
        if(orvelle_test MATCHES "${orvelle_pattern}")
            set(orvelle_cost ${orvelle_seconds})
            break()
        endif()
    endwhile()
    if(orvelle_cost)
        set_tests_properties("${orvelle_test}" PROPERTIES COST ${orvelle_cost})
    endif()

    set(orvelle_pairs ${orvelle_accuracy_sweeps})
    while(orvelle_pairs)
        list(POP_FRONT orvelle_pairs orvelle_pattern orvelle_keep)
        if(orvelle_test MATCHES "${orvelle_pattern}"
           AND (orvelle_keep STREQUAL "-" OR NOT orvelle_test MATCHES "${orvelle_keep}"))
            set_tests_properties("${orvelle_test}" PROPERTIES LABELS accuracy_sweep)
        endif()
    endwhile()
endforeach()
