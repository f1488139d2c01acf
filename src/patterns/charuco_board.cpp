#include "patterns/charuco_board.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/aruco/charuco.hpp>
#include <opencv2/imgproc.hpp>

namespace orvelle {

namespace {

// Large 4 x 4 bit cells read from further away than finer codes; 100 codes
// are enough for both boards' 31 + 67 markers without sharing one.
cv::Ptr<cv::aruco::Dictionary> marker_dictionary() {
    static const cv::Ptr<cv::aruco::Dictionary> dictionary =
        cv::aruco::getPredefinedDictionary(cv::aruco::DICT_4X4_100);
    return dictionary;
}

cv::Ptr<cv::aruco::CharucoBoard> make_board(const CharucoTarget& target) {
    cv::Ptr<cv::aruco::CharucoBoard> board = cv::aruco::CharucoBoard::create(
        target.cols, target.rows, 1.0f, static_cast<float>(kMarkerShare), marker_dictionary());
    std::vector<int> ids(board->ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = target.first_id + static_cast<int>(i);
    board->setIds(ids);
    return board;
}

// Built once: the boards never change, and detection may run on any thread.
const std::vector<cv::Ptr<cv::aruco::CharucoBoard>>& boards() {
    static const std::vector<cv::Ptr<cv::aruco::CharucoBoard>> made = [] {
        std::vector<cv::Ptr<cv::aruco::CharucoBoard>> list;
        for (const CharucoTarget& target : charuco_targets()) list.push_back(make_board(target));
        return list;
    }();
    return made;
}

std::size_t index_of(const CharucoTarget& target) {
    const auto& targets = charuco_targets();
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (targets[i].name == target.name) return i;
    }
    return 0;
}

cv::Mat to_grey(const cv::Mat& image) {
    if (image.channels() == 1) return image;
    cv::Mat grey;
    cv::cvtColor(image, grey, image.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
    return grey;
}

// Markers are read on a copy of at most this many pixels on the long side:
// a marker cell spans several pixels there on any frame a board fills
// usefully, and the search costs a fraction of the full frame's.
constexpr int kMarkerSearchSide = 1600;

// The interpolated corners refined on the full image once more, in a window
// that stays clear of the markers: a marker's frame begins an eighth of a
// square from the corner, and edges inside the window would pull the corner
// toward them.
void refine_charuco_corners(const cv::Mat& grey, std::vector<cv::Point2f>& corners) {
    if (corners.size() < 2) return;
    double spacing = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < corners.size(); ++i) {
        for (std::size_t j = i + 1; j < corners.size(); ++j)
            spacing = std::min(spacing, cv::norm(corners[i] - corners[j]));
    }
    const int half = std::clamp(static_cast<int>(spacing * 0.1), 2, 11);
    cv::cornerSubPix(
        grey, corners, cv::Size(half, half), cv::Size(-1, -1),
        cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::MAX_ITER, 30, 0.001));
}

}  // namespace

const std::vector<CharucoTarget>& charuco_targets() {
    static const std::vector<CharucoTarget> targets{
        {"letter", 7, 9, 0},
        {"tabloid", 9, 15, 31},
    };
    return targets;
}

const CharucoTarget& charuco_target_for(const std::string& paper_size) {
    return charuco_targets()[paper_size == "tabloid" ? 1 : 0];
}

cv::Mat charuco_marker_cells(const CharucoTarget& target, int marker) {
    const cv::Ptr<cv::aruco::Dictionary>& dictionary = marker_dictionary();
    cv::Mat cells;
    dictionary->drawMarker(target.first_id + marker, dictionary->markerSize + 2, cells, 1);
    return cells;
}

cv::Point2d charuco_marker_square(const CharucoTarget& target, int marker) {
    const cv::Point3f left_top =
        boards()[index_of(target)]->objPoints.at(static_cast<std::size_t>(marker))[0];
    const double inset = (1.0 - kMarkerShare) / 2.0;
    return {std::round(left_top.x - inset), std::round(left_top.y - inset)};
}

cv::Point3f charuco_corner_point(const CharucoTarget& target, int id) {
    return boards()[index_of(target)]->chessboardCorners.at(static_cast<std::size_t>(id));
}

std::optional<CharucoSighting> find_charuco(const cv::Mat& image, int minimum_corners) {
    if (image.empty()) return std::nullopt;
    const cv::Mat grey = to_grey(image);
    const int longest = std::max(grey.cols, grey.rows);
    cv::Mat copy = grey;
    double scale = 1.0;
    if (longest > kMarkerSearchSide) {
        scale = static_cast<double>(longest) / kMarkerSearchSide;
        cv::resize(grey, copy,
                   cv::Size(static_cast<int>(std::lround(grey.cols / scale)),
                            static_cast<int>(std::lround(grey.rows / scale))),
                   0, 0, cv::INTER_AREA);
    }
    std::vector<std::vector<cv::Point2f>> marker_corners;
    std::vector<int> marker_ids;
    cv::aruco::detectMarkers(copy, marker_dictionary(), marker_corners, marker_ids);
    if (marker_ids.empty()) return std::nullopt;
    const double scale_x = static_cast<double>(grey.cols) / copy.cols;
    const double scale_y = static_cast<double>(grey.rows) / copy.rows;
    for (auto& corners : marker_corners) {
        for (cv::Point2f& corner : corners) {
            corner.x = static_cast<float>((corner.x + 0.5) * scale_x - 0.5);
            corner.y = static_cast<float>((corner.y + 0.5) * scale_y - 0.5);
        }
    }

    // The board with the most of its own markers read.
    const auto& targets = charuco_targets();
    std::size_t best = 0;
    int best_count = 0;
    for (std::size_t t = 0; t < targets.size(); ++t) {
        const int count =
            static_cast<int>(std::count_if(marker_ids.begin(), marker_ids.end(), [&](int id) {
                return id >= targets[t].first_id &&
                       id < targets[t].first_id + targets[t].marker_count();
            }));
        if (count > best_count) {
            best = t;
            best_count = count;
        }
    }
    if (best_count == 0) return std::nullopt;
    std::vector<std::vector<cv::Point2f>> own_corners;
    std::vector<int> own_ids;
    for (std::size_t i = 0; i < marker_ids.size(); ++i) {
        const int id = marker_ids[i];
        if (id < targets[best].first_id ||
            id >= targets[best].first_id + targets[best].marker_count())
            continue;
        own_corners.push_back(marker_corners[i]);
        own_ids.push_back(id);
    }

    CharucoSighting sighting;
    sighting.target_index = best;
    sighting.markers = best_count;
    cv::aruco::interpolateCornersCharuco(own_corners, own_ids, grey, boards()[best],
                                         sighting.corners, sighting.ids);
    if (static_cast<int>(sighting.ids.size()) < std::max(minimum_corners, 4)) return std::nullopt;
    refine_charuco_corners(grey, sighting.corners);
    return sighting;
}

void draw_charuco_corners(cv::Mat& picture, const std::vector<cv::Point2f>& corners,
                          const std::vector<int>& ids) {
    cv::aruco::drawDetectedCornersCharuco(picture, corners, ids, cv::Scalar(0, 0, 255));
}

}  // namespace orvelle
