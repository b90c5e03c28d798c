#pragma once
// Names of the temporary files pack writes beside an archive: ".NAME.XXXXXX.hpipack".
#include <string>
#include <string_view>

namespace hpi::tempname {

// A new name for a temporary file beside the archive named `archiveName` (a bare name),
// with random letters and digits; fits in 255 bytes whatever the archive's name.
std::string make(std::string_view archiveName);

} // namespace hpi::tempname
