/*
 * Fills an empty document with the tables, spaces, layouts, dictionaries, default styles,
 * materials and header stamps of a new R2010 drawing. The records refer to each other by handle,
 * at times in both directions, so many handles are drawn first and the records are then built
 * around them as plain tag lists. Small helpers produce the recurring tag groups, and
 * build_new_drawing puts them in order. Tag order carries meaning: group codes repeat, and a
 * subclass marker under code 100 decides how the codes after it are read.
 */
#include "export/dxf_new_drawing.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "export/dxf_document.h"
#include "support/clock.h"

namespace orvelle::dxf {

namespace {

// Standard line types: name, description, dash pattern (drawn lengths
// positive, gaps negative, 0 a dot), in inches.
struct LineTypeDefinition {
    const char* name;
    const char* description;
    std::vector<double> pattern;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<LineTypeDefinition>& standard_line_types() {
    static const std::vector<LineTypeDefinition> types = {
        {"ByBlock", "", {}},
        {"ByLayer", "", {}},
        {"Continuous", "Solid line", {}},
        {"CENTER", "Center ____ _ ____ _ ____ _ ____ _ ____ _ ____", {1.25, -0.25, 0.25, -0.25}},
        {"DASHED", "Dashed __ __ __ __ __ __ __ __ __ __ __ __ __ _", {0.5, -0.25}},
        {"HIDDEN", "Hidden __ __ __ __ __ __ __ __ __ __ __ __ __ __", {0.25, -0.125}},
        {"PHANTOM",
         "Phantom ______  __  __  ______  __  __  ______",
         {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}},
        {"DOT", "Dot . . . . . . . . . . . . . . . . . . . . . . . .", {0.0, -0.25}},
        {"DASHDOT", "Dash dot __ . __ . __ . __ . __ . __ . __ . __", {0.5, -0.25, 0.0, -0.25}},
    };
    return types;
}

// The defaults of a MATERIAL object, in file order (codes repeat).
Tags material_defaults() {
    Tags t;
    // i, r and s append one integer, one real or one empty text; the parameter type fixes how the
    // value is stored.
    const auto i = [&](int code, int v) { t.push_back(tag(code, v)); };
    const auto r = [&](int code, double v) { t.push_back(tag(code, v)); };
    const auto s = [&](int code) { t.push_back(tag(code, "")); };
    // clang-format off
    s(2); i(70, 0); r(40, 1.0); i(71, 1); r(41, 1.0); i(91, -1023410177); r(42, 1.0); i(72, 1);
    s(3); i(73, 1); i(74, 1); i(75, 1); r(44, 0.5); i(73, 0); r(45, 1.0); r(46, 1.0); i(77, 1);
    s(4); i(78, 1); i(79, 1); i(170, 1); r(48, 1.0); i(171, 1); s(6); i(172, 1); i(173, 1);
    i(174, 1); r(140, 1.0); r(141, 1.0); i(175, 1); s(7); i(176, 1); i(177, 1); i(178, 1);
    r(143, 1.0); i(179, 1); s(8); i(270, 1); i(271, 1); i(272, 1); r(145, 1.0); r(146, 1.0);
    i(273, 1); s(9); i(274, 1); i(275, 1); i(276, 1); r(42, 1.0); i(72, 1); s(3); i(73, 1);
    i(74, 1); i(75, 1); i(94, 63);
    // clang-format on
    return t;
}

// Dimension variables of the "Standard" style, matching the header's.
Tags standard_dimension_style(Handle text_style) {
    // Codes and header variables go in pairs, for example 41 with $DIMASZ, both 0.18, and 147 with
    // $DIMGAP, both 0.09. A changed default has to be changed in kTemplate too, or the style and
    // the drawing's current settings disagree.
    Tags t;
    const auto i = [&](int code, int v) { t.push_back(tag(code, v)); };
    const auto r = [&](int code, double v) { t.push_back(tag(code, v)); };
    // clang-format off
    r(40, 1.0); r(41, 0.18); r(42, 0.0625); r(43, 0.38); r(44, 0.18); r(45, 0.0); r(46, 0.0);
    r(47, 0.0); r(48, 0.0); r(140, 0.18); r(141, 0.09); r(142, 0.0); r(143, 25.4); r(144, 1.0);
    r(145, 0.0); r(146, 1.0); r(147, 0.09); r(148, 0.0);
    i(71, 0); i(72, 0); i(73, 1); i(74, 1); i(75, 0); i(76, 0); i(77, 0); i(78, 0); i(79, 0);
    i(170, 0); i(171, 2); i(172, 0); i(173, 0); i(174, 0); i(175, 0); i(176, 0); i(177, 0);
    i(178, 0); i(179, 0); i(271, 4); i(272, 4); i(273, 2); i(274, 2); i(275, 0); i(276, 0);
    i(277, 2); i(278, 46); i(279, 0); i(280, 0); i(281, 0); i(282, 0); i(283, 1); i(284, 0);
    i(285, 0); i(286, 0); i(288, 0); i(289, 3);
    // clang-format on
    t.push_back(handle_tag(340, text_style));
    i(371, -2);
    i(372, -2);
    return t;
}

// Head of a table entry: handle, owning table, subclass markers.
Tags record_head(Handle handle, Handle owner, const char* subclass) {
    // The handle comes first and callers count on it: the DIMSTYLE record changes the code of the
    // front tag. Name, flags and the rest are appended after the second marker, which says what
    // kind of record they belong to.
    return {handle_tag(5, handle), handle_tag(330, owner), tag(100, "AcDbSymbolTableRecord"),
            tag(100, subclass)};
}

// Takes a by value, so the caller's list stays unchanged. The tags of b follow those of a, so
// swapping the arguments changes the file.
Tags concat(Tags a, const Tags& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A dictionary object; entries are (name, handle), written in the given order.
Record dictionary(Handle handle, Handle owner,
                  const std::vector<std::pair<std::string, Handle>>& entries) {
    Tags t = {handle_tag(5, handle), handle_tag(330, owner), tag(100, "AcDbDictionary"),
              tag(281, 1)};
    // Name and handle must stay adjacent, since a reader pairs a 3 with the 350 after it. An empty
    // list is fine and gives an empty dictionary.
    for (const auto& [name, entry] : entries) {
        t.push_back(tag(3, name));
        t.push_back(handle_tag(350, entry));
    }
    return {"DICTIONARY", std::move(t)};
}

// The owner appears twice: inside the braces as a reactor, to be told of changes, and after them
// as the owner proper. The object's own handle has to come before this group.
Tags reactors(Handle owner) {
    return {tag(102, "{ACAD_REACTORS"), handle_tag(330, owner), tag(102, "}"),
            handle_tag(330, owner)};
}

// A layout with inch paper (ANSI A landscape); sizes of the plot settings
// are in millimetres, limits in drawing units.
Record layout(Handle handle, Handle owner, const char* name, int tab_order, int plot_flags,
              Handle block_record) {
    // The sheet is 11 x 8.5 inches: 11 * 25.4 = 279.4 and 8.5 * 25.4 = 215.9. Codes 1, 70 and 76
    // occur under both AcDbPlotSettings and AcDbLayout with different meanings, so tags must not
    // move across the second marker.
    Tags t = {handle_tag(5, handle),
              handle_tag(330, owner),
              tag(100, "AcDbPlotSettings"),
              tag(1, ""),
              tag(2, "none_device"),
              tag(4, "ANSI_A_(8.50_x_11.00_Inches)"),
              tag(6, ""),
              tag(40, 6.35),
              tag(41, 6.35),
              tag(42, 6.35),
              tag(43, 6.35),
              tag(44, 279.4),
              tag(45, 215.9),
              tag(46, 0.0),
              tag(47, 0.0),
              tag(48, 0.0),
              tag(49, 0.0),
              tag(140, 0.0),
              tag(141, 0.0),
              tag(142, 1.0),
              tag(143, 1.0),
              tag(70, plot_flags),
              tag(72, 0),
              tag(73, 0),
              tag(74, 5),
              tag(7, ""),
              tag(75, 0),
              tag(76, 0),
              tag(77, 2),
              tag(78, 300),
              tag(147, 1.0),
              tag(148, 0.0),
              tag(149, 0.0),
              tag(100, "AcDbLayout"),
              tag(1, name),
              tag(70, 1),
              tag(71, tab_order)};
    append_point(t, 10, 0.0, 0.0);
    append_point(t, 11, 12.0, 9.0);
    append_point(t, 12, 0.0, 0.0, 0.0);
    // A minimum above the maximum marks empty extents: the first point taken in replaces both.
    // $EXTMIN and $EXTMAX start the same way.
    append_point(t, 14, 1e20, 1e20, 1e20);
    append_point(t, 15, -1e20, -1e20, -1e20);
    t.push_back(tag(146, 0.0));
    append_point(t, 13, 0.0, 0.0, 0.0);
    append_point(t, 16, 1.0, 0.0, 0.0);
    append_point(t, 17, 0.0, 1.0, 0.0);
    t.push_back(tag(76, 0));
    t.push_back(handle_tag(330, block_record));
    return {"LAYOUT", std::move(t)};
}

Record drawing_class(const char* dxf_name, const char* cpp_name, int proxy_flags) {
    return {"CLASS",
            {tag(1, dxf_name), tag(2, cpp_name), tag(3, "ObjectDBX Classes"), tag(90, proxy_flags),
             tag(91, 0), tag(280, 0), tag(281, 0)}};
}

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long days_from_civil(long long y, unsigned m, unsigned d) {
    // Years are counted from March so that a leap day falls at the end; January and February
    // belong to the year before. For 2000-01-01 this makes y 1999.
    y -= m <= 2;
    // Eras are blocks of 400 years. Division truncates toward zero, so 399 is taken off negative
    // years first: year -1 falls in era -1, not 0.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year, from 0 to 365. January is month 10 in this count, so its first
    // day is (153 * 10 + 2) / 5 = 306. The -3 wraps as unsigned and the sum wraps back.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, 719468 the days from 0000-03-01 to 1970-01-01.
    // For 2000-01-01 era is 4 and doe 146037: 584388 + 146037 - 719468 = 10957.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Julian days change at noon, hence the .5 at midnight. Adding the 10957 days above gives
// kFixedJulianDay.
constexpr double kUnixEpochJulianDay = 2440587.5;
constexpr double kFixedJulianDay = 2451544.5;  // 2000-01-01 00:00

// Fills in the times and GUIDs of a new drawing. With fixed_meta_data neither the clock nor the
// random source is read, so these variables come out the same in each run.
void stamp_meta_data(DxfHeader& header) {
    double local_day = kFixedJulianDay;
    double universal_day = kFixedJulianDay;
    std::string fingerprint = "{00000000-0000-0000-0000-000000000000}";
    std::string version = fingerprint;
    if (!fixed_meta_data()) {
        const std::tm local = local_now();
        const long long days =
            days_from_civil(local.tm_year + 1900LL, static_cast<unsigned>(local.tm_mon + 1),
                            static_cast<unsigned>(local.tm_mday));
        // Whole days plus the part of the day gone by: 18:00:00 is 64800 / 86400 = 0.75, so
        // 2000-01-01 18:00 becomes 2451545.25.
        local_day = kUnixEpochJulianDay + static_cast<double>(days) +
                    (local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) / 86400.0;
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
        universal_day = kUnixEpochJulianDay + static_cast<double>(seconds) / 86400.0;
        std::random_device entropy;
        // Two 32-bit draws fill the 64-bit seed. The time is mixed in because a standard library
        // may implement random_device with a fixed sequence, which would repeat the GUIDs.
        std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy() ^
                               static_cast<std::uint64_t>(seconds));
        const auto guid = [&random] {
            char buffer[40];
            const std::uint64_t a = random(), b = random();
            // Forms a version 4 GUID: the masks clear the top bits of the third and fourth groups,
            // and the ORs set the digit 4 and one of 8, 9, A or B. Bits B3C7 print as 43C7 in the
            // third group, F12A as B12A in the fourth.
            std::snprintf(buffer, sizeof buffer, "{%08llX-%04llX-%04llX-%04llX-%012llX}",
                          static_cast<unsigned long long>(a >> 32),
                          static_cast<unsigned long long>((a >> 16) & 0xFFFF),
                          static_cast<unsigned long long>((a & 0x0FFF) | 0x4000),
                          static_cast<unsigned long long>(((b >> 48) & 0x3FFF) | 0x8000),
                          static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
            return std::string(buffer);
        };
        fingerprint = guid();
        version = guid();
    }
    // A new drawing was last updated when it was created, so both pairs start equal. A name
    // missing from the header template would throw here.
    header.set("$TDCREATE", local_day);
    header.set("$TDUPDATE", local_day);
    header.set("$TDUCREATE", universal_day);
    header.set("$TDUUPDATE", universal_day);
    header.set("$FINGERPRINTGUID", fingerprint);
    header.set("$VERSIONGUID", version);
}

}  // namespace

// Works in dependency order: table heads, reserved handles, table records, blocks, objects,
// header. Nothing here looks for earlier content, so the document is expected to be empty. A
// handle reserved here must later be written as a record or object, or references to it lead
// nowhere.
void build_new_drawing(DxfDocument& doc) {
    // Table heads first, in file order.
    for (const char* name : {"VPORT", "LTYPE", "LAYER", "STYLE", "VIEW", "UCS", "APPID"})
        doc.add_table(name);
    // Outside the loop because its head has extra tags, and placed here so that it stands between
    // APPID and BLOCK_RECORD.
    doc.add_table("DIMSTYLE", {tag(100, "AcDbDimStyleTable"), tag(71, 0)});
    doc.add_table("BLOCK_RECORD");
    const auto table_handle = [&doc](const char* name) { return doc.table(name).handle; };

    // Objects referred to from tables and blocks get their handles up front.
    const Handle root = doc.new_handle();
    const Handle colour_dict = doc.new_handle(), group_dict = doc.new_handle();
    const Handle layout_dict = doc.new_handle(), material_dict = doc.new_handle();
    const Handle mleader_dict = doc.new_handle(), mline_dict = doc.new_handle();
    const Handle plot_settings_dict = doc.new_handle(), plot_style_dict = doc.new_handle();
    const Handle plot_style_normal = doc.new_handle(), scale_dict = doc.new_handle();
    const Handle table_style_dict = doc.new_handle(), visual_style_dict = doc.new_handle();
    const Handle material_by_block = doc.new_handle(), material_by_layer = doc.new_handle();
    const Handle material_global = doc.new_handle(), mline_standard = doc.new_handle();
    // A space's block record names its layout under 340 and the layout names the record under its
    // last 330, so both handles are needed before either is written.
    const Handle model_record = doc.new_handle(), model_layout = doc.new_handle();
    const Handle paper_record = doc.new_handle(), paper_layout = doc.new_handle();

    // Filled by position with four handles, so a swap would still compile.
    doc.common() = {table_handle("LAYER"), model_record, plot_style_normal, material_global};

    doc.classes() = {drawing_class("ACDBDICTIONARYWDFLT", "AcDbDictionaryWithDefault", 0),
                     drawing_class("ACDBPLACEHOLDER", "AcDbPlaceHolder", 0),
                     drawing_class("LAYOUT", "AcDbLayout", 0),
                     drawing_class("MATERIAL", "AcDbMaterial", 1153)};

    // VPORT: the view a CAD program opens with, over a 12 x 9 inch sheet.
    {
        Tags t = record_head(doc.new_handle(), table_handle("VPORT"), "AcDbViewportTableRecord");
        t.push_back(tag(2, "*Active"));
        t.push_back(tag(70, 0));
        append_point(t, 10, 0.0, 0.0);
        append_point(t, 11, 1.0, 1.0);
        // The view centre is the middle of the sheet. With the height of 9 under code 40 and the
        // aspect ratio 1.34 under 41, the view is 12.06 wide and just holds the 12 inch sheet.
        append_point(t, 12, 6.0, 4.5);
        append_point(t, 13, 0.0, 0.0);
        append_point(t, 14, 0.5, 0.5);
        append_point(t, 15, 0.5, 0.5);
        append_point(t, 16, 0.0, 0.0, 1.0);
        append_point(t, 17, 0.0, 0.0, 0.0);
        for (const auto& [code, value] : {std::pair{40, 9.0},
                                          {41, 1.34},
                                          {42, 50.0},
                                          {43, 0.0},
                                          {44, 0.0},
                                          {50, 0.0},
                                          {51, 0.0}}) {
            t.push_back(tag(code, value));
        }
        for (const auto& [code, value] : {std::pair{71, 0},
                                          {72, 1000},
                                          {73, 1},
                                          {74, 3},
                                          {75, 0},
                                          {76, 0},
                                          {77, 0},
                                          {78, 0},
                                          {281, 0},
                                          {65, 1}}) {
            t.push_back(tag(code, value));
        }
        append_point(t, 110, 0.0, 0.0, 0.0);
        append_point(t, 111, 1.0, 0.0, 0.0);
        append_point(t, 112, 0.0, 1.0, 0.0);
        t.push_back(tag(79, 0));
        t.push_back(tag(146, 0.0));
        doc.table("VPORT").records.push_back({"VPORT", std::move(t)});
    }

    for (const LineTypeDefinition& type : standard_line_types()) {
        Tags t = record_head(doc.new_handle(), table_handle("LTYPE"), "AcDbLinetypeTableRecord");
        double total = 0.0;
        // Gaps are negative, so absolute values are summed: CENTER gives 1.25 + 0.25 + 0.25 + 0.25
        // = 2.0 as the length of one repeat.
        for (double element : type.pattern) total += element < 0 ? -element : element;
        t.insert(t.end(), {tag(2, type.name), tag(70, 0), tag(3, type.description), tag(72, 65),
                           tag(73, static_cast<int>(type.pattern.size())), tag(40, total)});
        for (double element : type.pattern) {
            t.push_back(tag(49, element));
            t.push_back(tag(74, 0));
        }
        doc.table("LTYPE").records.push_back({"LTYPE", std::move(t)});
    }

    doc.add_layer("0", 7);

    // Kept in a variable because the dimension style below points to this record.
    const Handle standard_style = doc.new_handle();
    doc.table("STYLE").records.push_back(
        {"STYLE",
         concat(record_head(standard_style, table_handle("STYLE"), "AcDbTextStyleTableRecord"),
                {tag(2, "Standard"), tag(70, 0), tag(40, 0.0), tag(41, 1.0), tag(50, 0.0),
                 tag(71, 0), tag(42, 0.2), tag(3, "txt"), tag(4, "")})});

    doc.table("APPID").records.push_back(
        {"APPID",
         concat(record_head(doc.new_handle(), table_handle("APPID"), "AcDbRegAppTableRecord"),
                {tag(2, "ACAD"), tag(70, 0)})});

    {
        // Dimension styles carry their handle under code 105.
        Tags t = record_head(doc.new_handle(), table_handle("DIMSTYLE"), "AcDbDimStyleTableRecord");
        t.front().code = 105;
        t.push_back(tag(2, "Standard"));
        t.push_back(tag(70, 0));
        doc.table("DIMSTYLE")
            .records.push_back({"DIMSTYLE", concat(t, standard_dimension_style(standard_style))});
    }

    // Model and paper space: block records, their BLOCK/ENDBLK pairs, layouts.
    struct Space {
        const char* name;
        Handle record;
        Handle layout;
        bool paper;
    };
    for (const Space& space : {Space{"*Model_Space", model_record, model_layout, false},
                               Space{"*Paper_Space", paper_record, paper_layout, true}}) {
        doc.table("BLOCK_RECORD")
            .records.push_back(
                {"BLOCK_RECORD", concat(record_head(space.record, table_handle("BLOCK_RECORD"),
                                                    "AcDbBlockTableRecord"),
                                        {tag(2, space.name), handle_tag(340, space.layout),
                                         tag(70, 0), tag(280, 1), tag(281, 0)})});
        Tags entity = {tag(100, "AcDbEntity")};
        // Code 67 set to 1 puts an entity in paper space; left out, it means model space. It
        // belongs to the AcDbEntity part, so it is added before the next marker.
        if (space.paper) entity.push_back(tag(67, 1));
        entity.push_back(tag(8, "0"));
        Tags begin =
            concat({handle_tag(5, doc.new_handle()), handle_tag(330, space.record)}, entity);
        begin.push_back(tag(100, "AcDbBlockBegin"));
        begin.push_back(tag(2, space.name));
        begin.push_back(tag(70, 0));
        append_point(begin, 10, 0.0, 0.0, 0.0);
        begin.push_back(tag(3, space.name));
        begin.push_back(tag(1, ""));
        Tags end = concat({handle_tag(5, doc.new_handle()), handle_tag(330, space.record)}, entity);
        end.push_back(tag(100, "AcDbBlockEnd"));
        doc.blocks().push_back({"BLOCK", std::move(begin)});
        doc.blocks().push_back({"ENDBLK", std::move(end)});
    }

    std::vector<Record>& objects = doc.objects();
    // The root dictionary comes first in the section and has no owner, hence 0. Readers find the
    // other dictionaries through these names.
    objects.push_back(dictionary(root, 0,
                                 {{"ACAD_COLOR", colour_dict},
                                  {"ACAD_GROUP", group_dict},
                                  {"ACAD_LAYOUT", layout_dict},
                                  {"ACAD_MATERIAL", material_dict},
                                  {"ACAD_MLEADERSTYLE", mleader_dict},
                                  {"ACAD_MLINESTYLE", mline_dict},
                                  {"ACAD_PLOTSETTINGS", plot_settings_dict},
                                  {"ACAD_PLOTSTYLENAME", plot_style_dict},
                                  {"ACAD_SCALELIST", scale_dict},
                                  {"ACAD_TABLESTYLE", table_style_dict},
                                  {"ACAD_VISUALSTYLE", visual_style_dict}}));
    // Empty, but still written: the root holds its handle, which would otherwise point at nothing.
    objects.push_back(dictionary(colour_dict, root, {}));
    objects.push_back(dictionary(group_dict, root, {}));
    objects.push_back(
        dictionary(layout_dict, root, {{"Model", model_layout}, {"Layout1", paper_layout}}));
    objects.push_back(dictionary(material_dict, root,
                                 {{"ByBlock", material_by_block},
                                  {"ByLayer", material_by_layer},
                                  {"Global", material_global}}));
    objects.push_back(dictionary(mleader_dict, root, {}));
    objects.push_back(dictionary(mline_dict, root, {{"Standard", mline_standard}}));
    objects.push_back(dictionary(plot_settings_dict, root, {}));
    {
        // Plot style names: a dictionary with the default entry "Normal".
        Record plot_styles = dictionary(plot_style_dict, root, {{"Normal", plot_style_normal}});
        // dictionary() has set the plain type; it is replaced, and the default entry follows the
        // named ones under a marker of its own.
        plot_styles.type = "ACDBDICTIONARYWDFLT";
        plot_styles.tags.push_back(tag(100, "AcDbDictionaryWithDefault"));
        plot_styles.tags.push_back(handle_tag(340, plot_style_normal));
        objects.push_back(std::move(plot_styles));
        objects.push_back({"ACDBPLACEHOLDER",
                           {handle_tag(5, plot_style_normal), handle_tag(330, plot_style_dict)}});
    }
    objects.push_back(dictionary(scale_dict, root, {}));
    objects.push_back(dictionary(table_style_dict, root, {}));
    objects.push_back(dictionary(visual_style_dict, root, {}));
    objects.push_back(layout(model_layout, layout_dict, "Model", 0, 1024, model_record));
    objects.push_back(layout(paper_layout, layout_dict, "Layout1", 1, 0, paper_record));
    for (const auto& [handle, name] : {std::pair{material_by_block, "ByBlock"},
                                       {material_by_layer, "ByLayer"},
                                       {material_global, "Global"}}) {
        Tags t = concat({handle_tag(5, handle)}, reactors(material_dict));
        t.push_back(tag(100, "AcDbMaterial"));
        t.push_back(tag(1, name));
        objects.push_back({"MATERIAL", concat(t, material_defaults())});
    }
    {
        Tags t = concat({handle_tag(5, mline_standard)}, reactors(mline_dict));
        // Code 71 announces two elements, and two groups of 49, 62 and 6 follow, at 0.5 and -0.5.
        // Adding a line means raising the count as well.
        t.insert(t.end(),
                 {tag(100, "AcDbMlineStyle"), tag(2, "Standard"), tag(70, 0), tag(3, ""),
                  tag(62, 256), tag(51, 90.0), tag(52, 90.0), tag(71, 2), tag(49, 0.5),
                  tag(62, 256), tag(6, "BYLAYER"), tag(49, -0.5), tag(62, 256), tag(6, "BYLAYER")});
        objects.push_back({"MLINESTYLE", std::move(t)});
    }

    DxfHeader& header = doc.header();
    // Makes ByLayer the current material in place of the template's 0; the object with this handle
    // was written above.
    header.set_handle("$CMATERIAL", material_by_layer);
    stamp_meta_data(header);
}

}  // namespace orvelle::dxf
