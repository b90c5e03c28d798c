// Entry names: case folding, safety checks and result texts.
#include "hpi.h"

#include "Fold.h"

#include <algorithm>

namespace hpi {

std::string foldCase(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        c = fold::upper(c);
    return folded;
}

bool isSafeEntryPath(std::string_view path)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t stop = std::min(path.find('\\', start), path.size());
        const std::string_view part = path.substr(start, stop - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        for (unsigned char c : part)
            if (c < 0x20 || c == 0x7F || c == '/' || c == ':')
                return false;
        if (stop == path.size())
            return true;
        start = stop + 1;
    }
}

std::string Result::message() const
{
    std::string text;
    if (!archive.empty())
        text += "archive '" + archive + "'";
    if (!entry.empty())
        text += (text.empty() ? "entry '" : ", entry '") + entry + "'";
    if (!text.empty())
        text += ": ";
    return text + (reason.empty() ? (ok() ? "ok" : "failed") : reason);
}

} // namespace hpi
