/*
 * Turns a built-in list of R2010 header defaults into an editable set of variables and writes it
 * out as tags. r2010_template copies the list into a DxfHeader, the setters replace values in
 * place, and write emits them in list order. A single value owns one tag and a point one tag per
 * coordinate; the setters use that count to refuse a value of the wrong shape. No method adds or
 * removes a variable once the template is built, so setting a name outside the list throws.
 */
#include "export/dxf_header.h"

#include <sstream>
#include <stdexcept>

namespace orvelle::dxf {

namespace {

// One header variable of the template: its group code and its default as
// text. Points (codes 10) list their coordinates separated by blanks.
struct HeaderDefault {
    // Spelled with the leading $, because lookups compare the whole name and write emits it as it
    // stands.
    const char* name;
    // Also tells default_tags how to read the value: 10 means a list of coordinates, any other
    // code a single value. The setters keep this code, so it decides what stands in the file.
    int code;
    // Kept as text, so a default reaches the tags exactly as spelled here, 1e+20 included. An
    // empty text still makes one tag, so $DIMBLK can be set later like other single values.
    const char* value;
};

// An imperial drawing: inch-sized limits, text and dimension defaults.
// Time stamps, GUIDs, $HANDSEED and handle references are filled in when a
// document is created and saved.
constexpr HeaderDefault kTemplate[] = {
    {"$ACADVER", 1, "AC1024"},
    {"$ACADMAINTVER", 70, "6"},
    {"$DWGCODEPAGE", 3, "ANSI_1252"},
    {"$LASTSAVEDBY", 1, "Orvelle"},
    {"$INSBASE", 10, "0.0 0.0 0.0"},
    {"$EXTMIN", 10, "1e+20 1e+20 1e+20"},
    {"$EXTMAX", 10, "-1e+20 -1e+20 -1e+20"},
    {"$LIMMIN", 10, "0.0 0.0"},
    {"$LIMMAX", 10, "12.0 9.0"},
    {"$ORTHOMODE", 70, "0"},
    {"$REGENMODE", 70, "1"},
    {"$FILLMODE", 70, "1"},
    {"$QTEXTMODE", 70, "0"},
    {"$MIRRTEXT", 70, "0"},
    {"$LTSCALE", 40, "1.0"},
    {"$ATTMODE", 70, "1"},
    {"$TEXTSIZE", 40, "0.2"},
    {"$TRACEWID", 40, "0.05"},
    {"$TEXTSTYLE", 7, "Standard"},
    {"$CLAYER", 8, "0"},
    {"$CELTYPE", 6, "ByLayer"},
    {"$CECOLOR", 62, "256"},
    {"$CELTSCALE", 40, "1.0"},
    {"$DISPSILH", 70, "0"},
    {"$DIMSCALE", 40, "1.0"},
    {"$DIMASZ", 40, "0.18"},
    {"$DIMEXO", 40, "0.0625"},
    {"$DIMDLI", 40, "0.38"},
    {"$DIMRND", 40, "0.0"},
    {"$DIMDLE", 40, "0.0"},
    {"$DIMEXE", 40, "0.18"},
    {"$DIMTP", 40, "0.0"},
    {"$DIMTM", 40, "0.0"},
    {"$DIMTXT", 40, "0.18"},
    {"$DIMCEN", 40, "0.09"},
    {"$DIMTSZ", 40, "0.0"},
    {"$DIMTOL", 70, "0"},
    {"$DIMLIM", 70, "0"},
    {"$DIMTIH", 70, "1"},
    {"$DIMTOH", 70, "1"},
    {"$DIMSE1", 70, "0"},
    {"$DIMSE2", 70, "0"},
    {"$DIMTAD", 70, "0"},
    {"$DIMZIN", 70, "0"},
    {"$DIMBLK", 1, ""},
    {"$DIMASO", 70, "1"},
    {"$DIMSHO", 70, "1"},
    {"$DIMPOST", 1, ""},
    {"$DIMAPOST", 1, ""},
    {"$DIMALT", 70, "0"},
    {"$DIMALTD", 70, "2"},
    {"$DIMALTF", 40, "25.4"},
    {"$DIMLFAC", 40, "1.0"},
    {"$DIMTOFL", 70, "0"},
    {"$DIMTVP", 40, "0.0"},
    {"$DIMTIX", 70, "0"},
    {"$DIMSOXD", 70, "0"},
    {"$DIMSAH", 70, "0"},
    {"$DIMBLK1", 1, ""},
    {"$DIMBLK2", 1, ""},
    {"$DIMSTYLE", 2, "Standard"},
    {"$DIMCLRD", 70, "0"},
    {"$DIMCLRE", 70, "0"},
    {"$DIMCLRT", 70, "0"},
    {"$DIMTFAC", 40, "1.0"},
    {"$DIMGAP", 40, "0.09"},
    {"$DIMJUST", 70, "0"},
    {"$DIMSD1", 70, "0"},
    {"$DIMSD2", 70, "0"},
    {"$DIMTOLJ", 70, "1"},
    {"$DIMTZIN", 70, "0"},
    {"$DIMALTZ", 70, "0"},
    {"$DIMALTTZ", 70, "0"},
    {"$DIMUPT", 70, "0"},
    {"$DIMDEC", 70, "4"},
    {"$DIMTDEC", 70, "4"},
    {"$DIMALTU", 70, "2"},
    {"$DIMALTTD", 70, "2"},
    {"$DIMTXSTY", 7, "Standard"},
    {"$DIMAUNIT", 70, "0"},
    {"$DIMADEC", 70, "0"},
    {"$DIMALTRND", 40, "0.0"},
    {"$DIMAZIN", 70, "0"},
    {"$DIMDSEP", 70, "46"},
    {"$DIMATFIT", 70, "3"},
    {"$DIMFRAC", 70, "0"},
    {"$DIMLDRBLK", 1, ""},
    {"$DIMLUNIT", 70, "2"},
    {"$DIMLWD", 70, "-2"},
    {"$DIMLWE", 70, "-2"},
    {"$DIMTMOVE", 70, "0"},
    {"$DIMFXL", 40, "1.0"},
    {"$DIMFXLON", 70, "0"},
    {"$DIMJOGANG", 40, "0.785398163397"},
    {"$DIMTFILL", 70, "0"},
    {"$DIMTFILLCLR", 70, "0"},
    {"$DIMARCSYM", 70, "0"},
    {"$DIMLTYPE", 6, ""},
    {"$DIMLTEX1", 6, ""},
    {"$DIMLTEX2", 6, ""},
    {"$DIMTXTDIRECTION", 70, "0"},
    {"$LUNITS", 70, "2"},
    {"$LUPREC", 70, "4"},
    {"$SKETCHINC", 40, "0.1"},
    {"$FILLETRAD", 40, "0.0"},
    {"$AUNITS", 70, "0"},
    {"$AUPREC", 70, "0"},
    {"$MENU", 1, "."},
    {"$ELEVATION", 40, "0.0"},
    {"$PELEVATION", 40, "0.0"},
    {"$THICKNESS", 40, "0.0"},
    {"$LIMCHECK", 70, "0"},
    {"$CHAMFERA", 40, "0.0"},
    {"$CHAMFERB", 40, "0.0"},
    {"$CHAMFERC", 40, "0.0"},
    {"$CHAMFERD", 40, "0.0"},
    {"$SKPOLY", 70, "0"},
    {"$TDCREATE", 40, "2451544.5"},
    {"$TDUCREATE", 40, "2451544.5"},
    {"$TDUPDATE", 40, "2451544.5"},
    {"$TDUUPDATE", 40, "2451544.5"},
    {"$TDINDWG", 40, "0.0"},
    {"$TDUSRTIMER", 40, "0.0"},
    {"$USRTIMER", 70, "1"},
    {"$ANGBASE", 50, "0.0"},
    {"$ANGDIR", 70, "0"},
    {"$PDMODE", 70, "0"},
    {"$PDSIZE", 40, "0.0"},
    {"$PLINEWID", 40, "0.0"},
    {"$SPLFRAME", 70, "0"},
    {"$SPLINETYPE", 70, "6"},
    {"$SPLINESEGS", 70, "8"},
    {"$HANDSEED", 5, "1"},
    {"$SURFTAB1", 70, "6"},
    {"$SURFTAB2", 70, "6"},
    {"$SURFTYPE", 70, "6"},
    {"$SURFU", 70, "6"},
    {"$SURFV", 70, "6"},
    {"$UCSBASE", 2, ""},
    {"$UCSNAME", 2, ""},
    {"$UCSORG", 10, "0.0 0.0 0.0"},
    {"$UCSXDIR", 10, "1.0 0.0 0.0"},
    {"$UCSYDIR", 10, "0.0 1.0 0.0"},
    {"$UCSORTHOREF", 2, ""},
    {"$UCSORTHOVIEW", 70, "0"},
    {"$UCSORGTOP", 10, "0.0 0.0 0.0"},
    {"$UCSORGBOTTOM", 10, "0.0 0.0 0.0"},
    {"$UCSORGLEFT", 10, "0.0 0.0 0.0"},
    {"$UCSORGRIGHT", 10, "0.0 0.0 0.0"},
    {"$UCSORGFRONT", 10, "0.0 0.0 0.0"},
    {"$UCSORGBACK", 10, "0.0 0.0 0.0"},
    {"$PUCSBASE", 2, ""},
    {"$PUCSNAME", 2, ""},
    {"$PUCSORG", 10, "0.0 0.0 0.0"},
    {"$PUCSXDIR", 10, "1.0 0.0 0.0"},
    {"$PUCSYDIR", 10, "0.0 1.0 0.0"},
    {"$PUCSORTHOREF", 2, ""},
    {"$PUCSORTHOVIEW", 70, "0"},
    {"$PUCSORGTOP", 10, "0.0 0.0 0.0"},
    {"$PUCSORGBOTTOM", 10, "0.0 0.0 0.0"},
    {"$PUCSORGLEFT", 10, "0.0 0.0 0.0"},
    {"$PUCSORGRIGHT", 10, "0.0 0.0 0.0"},
    {"$PUCSORGFRONT", 10, "0.0 0.0 0.0"},
    {"$PUCSORGBACK", 10, "0.0 0.0 0.0"},
    {"$USERI1", 70, "0"},
    {"$USERI2", 70, "0"},
    {"$USERI3", 70, "0"},
    {"$USERI4", 70, "0"},
    {"$USERI5", 70, "0"},
    {"$USERR1", 40, "0.0"},
    {"$USERR2", 40, "0.0"},
    {"$USERR3", 40, "0.0"},
    {"$USERR4", 40, "0.0"},
    {"$USERR5", 40, "0.0"},
    {"$WORLDVIEW", 70, "1"},
    {"$SHADEDGE", 70, "3"},
    {"$SHADEDIF", 70, "70"},
    {"$TILEMODE", 70, "1"},
    {"$MAXACTVP", 70, "64"},
    {"$PINSBASE", 10, "0.0 0.0 0.0"},
    {"$PLIMCHECK", 70, "0"},
    {"$PEXTMIN", 10, "1e+20 1e+20 1e+20"},
    {"$PEXTMAX", 10, "-1e+20 -1e+20 -1e+20"},
    {"$PLIMMIN", 10, "0.0 0.0"},
    {"$PLIMMAX", 10, "12.0 9.0"},
    {"$UNITMODE", 70, "0"},
    {"$VISRETAIN", 70, "1"},
    {"$PLINEGEN", 70, "0"},
    {"$PSLTSCALE", 70, "1"},
    {"$TREEDEPTH", 70, "3020"},
    {"$CMLSTYLE", 2, "Standard"},
    {"$CMLJUST", 70, "0"},
    {"$CMLSCALE", 40, "1.0"},
    {"$PROXYGRAPHICS", 70, "1"},
    {"$MEASUREMENT", 70, "0"},
    {"$CELWEIGHT", 370, "-1"},
    {"$ENDCAPS", 280, "0"},
    {"$JOINSTYLE", 280, "0"},
    {"$LWDISPLAY", 290, "0"},
    {"$INSUNITS", 70, "0"},
    {"$HYPERLINKBASE", 1, ""},
    {"$STYLESHEET", 1, ""},
    {"$XEDIT", 290, "1"},
    {"$CEPSNTYPE", 380, "0"},
    {"$PSTYLEMODE", 290, "1"},
    {"$FINGERPRINTGUID", 2, "{00000000-0000-0000-0000-000000000000}"},
    {"$VERSIONGUID", 2, "{00000000-0000-0000-0000-000000000000}"},
    {"$EXTNAMES", 290, "1"},
    {"$PSVPSCALE", 40, "0.0"},
    {"$OLESTARTUP", 290, "0"},
    {"$SORTENTS", 280, "127"},
    {"$INDEXCTL", 280, "0"},
    {"$HIDETEXT", 280, "1"},
    {"$XCLIPFRAME", 280, "0"},
    {"$HALOGAP", 280, "0"},
    {"$OBSCOLOR", 70, "257"},
    {"$OBSLTYPE", 280, "0"},
    {"$INTERSECTIONDISPLAY", 280, "0"},
    {"$INTERSECTIONCOLOR", 70, "257"},
    {"$DIMASSOC", 280, "2"},
    {"$PROJECTNAME", 1, ""},
    {"$CAMERADISPLAY", 290, "0"},
    {"$LENSLENGTH", 40, "50.0"},
    {"$CAMERAHEIGHT", 40, "0.0"},
    {"$STEPSPERSEC", 40, "2.0"},
    {"$STEPSIZE", 40, "6.0"},
    {"$3DDWFPREC", 40, "2.0"},
    {"$PSOLWIDTH", 40, "0.25"},
    {"$PSOLHEIGHT", 40, "4.0"},
    {"$LOFTANG1", 40, "1.570796326795"},
    {"$LOFTANG2", 40, "1.570796326795"},
    {"$LOFTMAG1", 40, "0.0"},
    {"$LOFTMAG2", 40, "0.0"},
    {"$LOFTPARAM", 70, "7"},
    {"$LOFTNORMALS", 280, "1"},
    {"$LATITUDE", 40, "37.795"},
    {"$LONGITUDE", 40, "-122.394"},
    {"$NORTHDIRECTION", 40, "0.0"},
    {"$TIMEZONE", 70, "-8000"},
    {"$LIGHTGLYPHDISPLAY", 280, "1"},
    {"$TILEMODELIGHTSYNCH", 280, "1"},
    {"$CMATERIAL", 347, "0"},
    {"$SOLIDHIST", 280, "0"},
    {"$SHOWHIST", 280, "1"},
    {"$DWFFRAME", 280, "2"},
    {"$DGNFRAME", 280, "0"},
    {"$REALWORLDSCALE", 290, "1"},
    {"$INTERFERECOLOR", 62, "1"},
    {"$CSHADOW", 280, "0"},
    {"$SHADOWPLANELOCATION", 40, "0.0"},
};

// Turns one template entry into its value tags. $LUNITS gives the one tag (70, 2); $LIMMAX with
// 12.0 9.0 gives (10, 12.0) and (20, 9.0). The number of tags made here is the variable's shape
// from then on, which set_single and set_point check.
Tags default_tags(const HeaderDefault& entry) {
    if (entry.code != 10) return {Tag{entry.code, entry.value}};
    Tags tags;
    std::istringstream coordinates(entry.value);
    std::string coordinate;
    // The coordinates of a point lie ten codes apart in DXF, so three of them get 10, 20 and 30.
    // The loop ends when the text runs out, and a 2D point such as $PLIMMIN therefore has no 30
    // tag.
    for (int code = 10; coordinates >> coordinate; code += 10)
        tags.push_back(Tag{code, coordinate});
    return tags;
}

}  // namespace

// Appends the entries one by one, so the order of kTemplate is the order in the file. Changing the
// returned header leaves the template as it is.
DxfHeader DxfHeader::r2010_template() {
    DxfHeader header;
    for (const HeaderDefault& entry : kTemplate) {
        header.variables_.push_back({entry.name, default_tags(entry)});
    }
    return header;
}

bool DxfHeader::has(std::string_view name) const {
    for (const HeaderVariable& v : variables_) {
        if (v.name == name) return true;
    }
    return false;
}

// Returns a reference into this header, not a copy: a later set on the same name shows through it,
// and it must not outlive the header.
const Tags& DxfHeader::get(std::string_view name) const {
    for (const HeaderVariable& v : variables_) {
        if (v.name == name) return v.tags;
    }
    throw std::out_of_range("No header variable " + std::string(name));
}

// The writable twin of get. It is private because it exposes the name and the number of tags,
// which the setters need unchanged.
HeaderVariable& DxfHeader::find(std::string_view name) {
    for (HeaderVariable& v : variables_) {
        if (v.name == name) return v;
    }
    throw std::out_of_range("No header variable " + std::string(name));
}

// Common path of the set overloads and set_handle. Nothing compares the value's type with the
// group code, so the caller picks the overload that suits the variable, such as the int one for
// $INSUNITS under code 70.
void DxfHeader::set_single(std::string_view name, Tag value) {
    HeaderVariable& variable = find(name);
    // Checked before anything is written, so a refused call leaves the point as it was.
    // Overwriting the first tag alone would change x and keep the old y.
    if (variable.tags.size() != 1) {
        throw std::invalid_argument("Header variable " + std::string(name) + " is a point");
    }
    // Callers pass 0 as the code and it is replaced here: setting $INSUNITS to 4 comes in as (0,
    // 4) and is stored as (70, 4).
    value.code = variable.tags.front().code;
    variable.tags.front() = std::move(value);
}

// The argument's type chooses the overload, so write 1.0 rather than 1 for a real variable.
void DxfHeader::set(std::string_view name, int value) { set_single(name, tag(0, value)); }
void DxfHeader::set(std::string_view name, double value) { set_single(name, tag(0, value)); }
void DxfHeader::set(std::string_view name, std::string_view text) {
    set_single(name, tag(0, text));
}
void DxfHeader::set_handle(std::string_view name, Handle handle) {
    set_single(name, handle_tag(0, handle));
}

// Replaces the whole point or nothing: an unknown name or a wrong count throws before the first
// coordinate changes. $LIMMAX takes two values and $INSBASE three; a missing z is not filled in.
void DxfHeader::set_point(std::string_view name, const std::vector<double>& coordinates) {
    HeaderVariable& variable = find(name);
    if (variable.tags.size() != coordinates.size()) {
        throw std::invalid_argument("Header variable " + std::string(name) + " has " +
                                    std::to_string(variable.tags.size()) + " coordinates");
    }
    for (std::size_t i = 0; i < coordinates.size(); ++i)
        variable.tags[i] = tag(variable.tags[i].code, coordinates[i]);
}

// $LIMMAX leaves here as 9 $LIMMAX, 10 12.0, 20 9.0. A reader takes the tags up to the next 9 as
// the value, so a name and its tags must stay together.
void DxfHeader::write(TagWriter& out) const {
    for (const HeaderVariable& v : variables_) {
        out.write(9, v.name);
        out.write(v.tags);
    }
}

}  // namespace orvelle::dxf
