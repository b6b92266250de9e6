#pragma once
// Which background-music program an installation made by pack or demo ships.
#include <optional>
#include <string>

#include "authoring/installation_builder.h"

namespace cli {

// --playsound wins, then the manifest's own; otherwise the program built
// with this tool, when there is one. Says so on stderr when there is none.
void chooseMusicProgram(authoring::Manifest& manifest, const std::optional<std::string>& option);

} // namespace cli
