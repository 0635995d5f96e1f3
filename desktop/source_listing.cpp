#include "desktop/source_listing.h"

namespace desktop {

std::string sourceListing(const std::vector<audio::SourceInfo>& sources) {
  std::string text;
  for (const audio::SourceInfo& source : sources) {
    text += source.name + '\t' + source.description;
    if (source.defaultMonitor) text += "\tdefault";
    text += '\n';
  }
  return text;
}

}  // namespace desktop
