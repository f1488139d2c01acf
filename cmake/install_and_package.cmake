# Install layout and the packages made from it with CPack.
#
# Linux (prefix /usr in the Debian package, /usr/local by default):
#   bin/orvelle, bin/orvelle-cli
#   share/orvelle/                    the program's resources; the program
#                                     looks for them at ../share/orvelle
#                                     relative to its executable
#   share/applications/orvelle.desktop
#   share/icons/hicolor/NxN/apps/orvelle.png
# Windows: bin/orvelle.exe and bin/orvelle-cli.exe with resources/ beside
# them, plus the DLLs they need.
#
# Included after every program target is defined, so that orvelle-cli is
# installed whenever it is part of the build.

set(orvelle_programs orvelle)
if(TARGET orvelle-cli)
    list(APPEND orvelle_programs orvelle-cli)
endif()
install(TARGETS ${orvelle_programs} RUNTIME DESTINATION bin)

if(WIN32)
    set(orvelle_resource_destination bin/resources)
else()
    set(orvelle_resource_destination share/orvelle)
endif()
# The resource script is compiled into the Windows executable and the desktop
# entry has a place of its own; neither is read by the running program.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${orvelle_resource_destination}
    PATTERN "*.rc" EXCLUDE
    PATTERN "*.desktop" EXCLUDE)

if(UNIX AND NOT APPLE)
    # Theme icons drawn by the same script that draws icon.ico, so the
    # launcher shows the picture the windows carry.
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(orvelle_theme_dir ${CMAKE_BINARY_DIR}/icons)
    set(orvelle_theme_icons)
    foreach(size 16 32 48 64 128 256)
        list(APPEND orvelle_theme_icons ${orvelle_theme_dir}/hicolor/${size}x${size}/apps/orvelle.png)
    endforeach()
    add_custom_command(OUTPUT ${orvelle_theme_icons}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/make_icon.py --theme ${orvelle_theme_dir}
        DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make_icon.py
        COMMENT "Drawing the theme icons"
        VERBATIM)
    add_custom_target(orvelle_theme_icons ALL DEPENDS ${orvelle_theme_icons})

    install(FILES ${CMAKE_SOURCE_DIR}/resources/orvelle.desktop DESTINATION share/applications)
    install(DIRECTORY ${orvelle_theme_dir}/hicolor DESTINATION share/icons)

    # The test of the installed layout installs all of the above.
    if(TARGET install_tests)
        add_dependencies(install_tests ${orvelle_programs} orvelle_theme_icons)
    endif()
endif()

if(WIN32)
    # A Windows installer must carry every library: the DLLs that vcpkg puts
    # beside the built program, the compiler runtime, and Qt's libraries and
    # plugins gathered by windeployqt.
    install(CODE "file(GLOB orvelle_dlls \"$<TARGET_FILE_DIR:orvelle>/*.dll\")
        file(INSTALL \${orvelle_dlls} DESTINATION \"\${CMAKE_INSTALL_PREFIX}/bin\")")
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION bin)
    include(InstallRequiredSystemLibraries)
    # windeployqt lies in Qt's bin folder, three levels above Qt6Config.cmake.
    find_program(ORVELLE_WINDEPLOYQT windeployqt HINTS "${Qt6_DIR}/../../../bin")
    if(ORVELLE_WINDEPLOYQT)
        install(CODE "execute_process(COMMAND \"${ORVELLE_WINDEPLOYQT}\" --release --no-translations
            --no-compiler-runtime \"\${CMAKE_INSTALL_PREFIX}/bin/orvelle.exe\" COMMAND_ERROR_IS_FATAL ANY)")
    else()
        message(WARNING "windeployqt not found: an installer made from this build lacks the Qt libraries")
    endif()
endif()

set(CPACK_PACKAGE_NAME orvelle)
set(CPACK_PACKAGE_VENDOR "Orvelle")
set(CPACK_PACKAGE_CONTACT "Orvelle developers <dev@orvelle.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns a photo of a flat part on a light board into a DXF outline")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvelle turns a photograph of a flat part, lying dark on a backlit light board under a fixed camera, \
into a DXF drawing of its outline and holes in inches. It calibrates the lens from printed \
checkerboards, takes the scale from a measured rectangle, corrects perspective from four points \
and prints its own calibration targets as PDF.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Orvelle)
set(CPACK_PACKAGE_EXECUTABLES orvelle Orvelle)
set(CPACK_STRIP_FILES ON)

# Debian: library dependencies computed by dpkg-shlibdeps, plus what the
# program loads without linking to it: the Qt platform plugins, Arial's
# metric twin for its texts and the colour emoji of its button texts.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-liberation, fonts-noto-color-emoji")

# Windows: cpack -G NSIS or cpack -G WIX.
set(CPACK_NSIS_MUI_ICON ${CMAKE_SOURCE_DIR}/resources/icon.ico)
set(CPACK_NSIS_MUI_UNIICON ${CMAKE_SOURCE_DIR}/resources/icon.ico)
set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\orvelle.exe)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
set(CPACK_WIX_PRODUCT_ICON ${CMAKE_SOURCE_DIR}/resources/icon.ico)
# Fixed for good: Windows Installer recognises later versions by it.
set(CPACK_WIX_UPGRADE_GUID 6F0B3C52-8E1D-4A7B-9C35-2D4E81F07A96)

if(WIN32)
    set(CPACK_GENERATOR NSIS)
else()
    set(CPACK_GENERATOR DEB)
endif()
include(CPack)
