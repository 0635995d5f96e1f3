#include "desktop/mpris/properties.h"

#include <algorithm>

namespace mpris {
namespace {

const char* statusText(PlaybackStatus status) {
  switch (status) {
    case PlaybackStatus::kPlaying: return "Playing";
    case PlaybackStatus::kPaused: return "Paused";
    case PlaybackStatus::kStopped: break;
  }
  return "Stopped";
}

void addText(GVariantBuilder* builder, const char* key, const std::string& text) {
  if (!text.empty()) g_variant_builder_add(builder, "{sv}", key, g_variant_new_string(text.c_str()));
}

bool sameTrack(const std::optional<Track>& a, const std::optional<Track>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->id == b->id && a->file == b->file && a->title == b->title && a->artist == b->artist &&
         a->album == b->album && a->trackNumber == b->trackNumber && a->lengthUs == b->lengthUs && a->coverArt == b->coverArt;
}

// A file name's bytes need not be UTF-8; GLib escapes them into a valid URL.
std::string fileUrl(const std::filesystem::path& file) {
  if (file.empty()) return {};
  gchar* url = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  if (!url) return {};
  std::string text(url);
  g_free(url);
  return text;
}

// GVariant strings must be UTF-8; a tag that is not is shown with its bad bytes replaced.
std::string validText(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result(valid);
  g_free(valid);
  return result;
}

}  // namespace

const char* loopStatusName(LoopStatus status) {
  switch (status) {
    case LoopStatus::kTrack: return "Track";
    case LoopStatus::kPlaylist: return "Playlist";
    case LoopStatus::kNone: break;
  }
  return "None";
}

std::optional<LoopStatus> loopStatusNamed(const std::string& name) {
  for (const LoopStatus status : {LoopStatus::kNone, LoopStatus::kTrack, LoopStatus::kPlaylist}) {
    if (name == loopStatusName(status)) return status;
  }
  return std::nullopt;
}

std::string trackObjectPath(const std::optional<Track>& track) {
  if (!track) return kNoTrackPath;
  return "/org/ringbeat/track/" + std::to_string(track->id);
}

std::int64_t positionAt(const PlayerState& state, std::int64_t nowUs) {
  std::int64_t position = state.positionUs;
  if (state.status == PlaybackStatus::kPlaying && nowUs > state.sampledAtUs) {
    position += nowUs - state.sampledAtUs;
  }
  const std::int64_t length = state.track ? state.track->lengthUs : 0;
  if (length > 0) position = std::min(position, length);
  return std::max<std::int64_t>(position, 0);
}

GVariant* metadataValue(const std::optional<Track>& track, const std::string& artUrl) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "mpris:trackid",
                        g_variant_new_object_path(trackObjectPath(track).c_str()));
  if (track) {
    if (track->lengthUs > 0) {
      g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(track->lengthUs));
    }
    addText(&builder, "xesam:title", validText(track->title));
    if (!track->artist.empty()) {
      const std::string artist = validText(track->artist);
      const gchar* artists[] = {artist.c_str(), nullptr};
      g_variant_builder_add(&builder, "{sv}", "xesam:artist", g_variant_new_strv(artists, 1));
    }
    addText(&builder, "xesam:album", validText(track->album));
    if (track->trackNumber > 0) {
      g_variant_builder_add(&builder, "{sv}", "xesam:trackNumber", g_variant_new_int32(track->trackNumber));
    }
    addText(&builder, "xesam:url", fileUrl(track->file));
    addText(&builder, "mpris:artUrl", artUrl);
  }
  return g_variant_builder_end(&builder);
}

GVariant* playerProperty(const std::string& name, const PlayerState& state,
                         const std::string& artUrl, std::int64_t nowUs) {
  if (name == "PlaybackStatus") return g_variant_new_string(statusText(state.status));
  if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") {
    return g_variant_new_double(1.0);
  }
  if (name == "Metadata") return metadataValue(state.track, artUrl);
  if (name == "Volume") return g_variant_new_double(state.volume);
  if (name == "LoopStatus") return g_variant_new_string(loopStatusName(state.loopStatus));
  if (name == "Shuffle") return g_variant_new_boolean(state.shuffle);
  if (name == "Position") return g_variant_new_int64(positionAt(state, nowUs));
  if (name == "CanGoNext") return g_variant_new_boolean(state.canControl && state.canGoNext);
  if (name == "CanGoPrevious") return g_variant_new_boolean(state.canControl && state.canGoPrevious);
  if (name == "CanPlay") return g_variant_new_boolean(state.canControl && state.canPlay);
  if (name == "CanPause") return g_variant_new_boolean(state.canControl && state.canPause);
  if (name == "CanSeek") return g_variant_new_boolean(state.canControl && state.canSeek);
  if (name == "CanControl") return g_variant_new_boolean(state.canControl);
  return nullptr;
}

GVariant* rootProperty(const std::string& name, const Identity& identity) {
  if (name == "CanQuit" || name == "CanRaise") return g_variant_new_boolean(TRUE);
  if (name == "HasTrackList") return g_variant_new_boolean(FALSE);
  if (name == "Identity") return g_variant_new_string(identity.identity.c_str());
  if (name == "DesktopEntry") return g_variant_new_string(identity.desktopEntry.c_str());
  // Nothing is opened on request: only the files of the command line and the dialog are.
  if (name == "SupportedUriSchemes" || name == "SupportedMimeTypes") {
    return g_variant_new_strv(nullptr, 0);
  }
  return nullptr;
}

std::vector<std::string> changedPlayerProperties(const PlayerState& before,
                                                 const PlayerState& after) {
  std::vector<std::string> changed;
  if (before.status != after.status) changed.emplace_back("PlaybackStatus");
  if (!sameTrack(before.track, after.track)) changed.emplace_back("Metadata");
  if (before.volume != after.volume) changed.emplace_back("Volume");
  if (before.loopStatus != after.loopStatus) changed.emplace_back("LoopStatus");
  if (before.shuffle != after.shuffle) changed.emplace_back("Shuffle");
  const bool controlChanged = before.canControl != after.canControl;
  const auto flag = [&](const char* name, bool PlayerState::*field) {
    if (controlChanged || before.*field != after.*field) changed.emplace_back(name);
  };
  flag("CanGoNext", &PlayerState::canGoNext);
  flag("CanGoPrevious", &PlayerState::canGoPrevious);
  flag("CanPlay", &PlayerState::canPlay);
  flag("CanPause", &PlayerState::canPause);
  flag("CanSeek", &PlayerState::canSeek);
  return changed;
}

bool seekedBetween(const PlayerState& before, const PlayerState& after) {
  const bool sameTrackId = before.track.has_value() == after.track.has_value() &&
                           (!before.track || before.track->id == after.track->id);
  return before.seekCount != after.seekCount && sameTrackId;
}

}  // namespace mpris
