#pragma once

#include <string>
#include <vector>

// A cell whose absorber reads its absorption from a file beside the script, and the short lit I-V
// that shows what the file's lines gave: tests of data lines change the file's lines and compare Jsc.
namespace absorption_file_cell {

// The lines of a good absorption file: wavelength (nm) and absorption (/cm).
inline const std::vector<std::string> kGoodLines = {"300 1e7", "500 1.0e+06", "700 3e5", "900 1e3", "2000 1e2"};

// The text of a file of `lines`.
inline std::string FileOf(const std::vector<std::string>& lines)
{
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    return t;
}

// `cell` (a definition file's text) with its absorber's absorption model lines replaced by a model
// read from ./data.abs, written as "absorptionfile : ./data.abs" followed by `afterName`.
inline std::string ReadingDataAbs(std::string cell, const std::string& afterName = "")
{
    const std::size_t from = cell.find("absorptionmodel pure A material (y=0)");
    const std::size_t last = cell.find("pure B material (y=1), B :", from);
    cell.replace(from, cell.find('\n', last) - from, "absorptionmodel : from file\nabsorptionfile : ./data.abs" + afterName);
    return cell;
}

// A script that calculates ./cell.def lit, I-V 0 to 0.4 V in 3 points only, saved as ./result.iv.
inline const std::string kShortLitIv = "set errorhandling.overwritefile\nload definition ./cell.def\naction light\n"
                                       "action iv.startV 0\naction iv.stopV 0.4\naction iv.points 3\naction iv.doiv 1\n"
                                       "action cv.docv 0\naction cf.docf 0\naction qe.doqe 0\ncalculate\n"
                                       "save result.iv ./result.iv\n";

}  // namespace absorption_file_cell
