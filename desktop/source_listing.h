#pragma once
// The text of `ringbeat --sources`: what --listen=NAME takes.

#include <string>
#include <vector>

#include "audio/engine.h"

namespace desktop {

// One line per source in the order given (the engine lists monitors first): the name, a tab,
// the description, and a tab and "default" on the default sink's monitor. Pure.
std::string sourceListing(const std::vector<audio::SourceInfo>& sources);

}  // namespace desktop
