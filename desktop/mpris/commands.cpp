#include "desktop/mpris/commands.h"

#include <algorithm>

#include "desktop/mpris/properties.h"

namespace mpris {
namespace {

using Kind = Command::Kind;

std::optional<Command> when(bool allowed, Kind kind) {
  if (!allowed) return std::nullopt;
  return Command{kind};
}

std::optional<Command> seekBy(std::int64_t offsetUs, const PlayerState& state, std::int64_t nowUs) {
  if (!state.canSeek || !state.track) return std::nullopt;
  const std::int64_t target = positionAt(state, nowUs) + offsetUs;
  // Past the end is Next; past the end of the last track, Next stops.
  if (state.track->lengthUs > 0 && target > state.track->lengthUs) {
    return Command{state.canGoNext ? Kind::kNext : Kind::kStop};
  }
  return Command{Kind::kSeekTo, std::max<std::int64_t>(target, 0)};
}

std::optional<Command> setPosition(const char* trackId, std::int64_t positionUs,
                                   const PlayerState& state) {
  if (!state.canSeek || !state.track || trackObjectPath(state.track) != trackId) return std::nullopt;
  if (positionUs < 0 || positionUs > state.track->lengthUs) return std::nullopt;
  return Command{Kind::kSeekTo, positionUs};
}

}  // namespace

std::optional<Command> commandForCall(const std::string& method, GVariant* parameters,
                                      const PlayerState& state, std::int64_t nowUs) {
  if (method == "Quit") return Command{Kind::kQuit};
  if (method == "Raise") return Command{Kind::kRaise};
  if (!state.canControl) return std::nullopt;
  if (method == "PlayPause") {
    const bool playing = state.status == PlaybackStatus::kPlaying;
    return when(playing ? state.canPause : state.canPlay, Kind::kPlayPause);
  }
  if (method == "Play") return when(state.canPlay, Kind::kPlay);
  if (method == "Pause") return when(state.canPause, Kind::kPause);
  if (method == "Stop") return Command{Kind::kStop};
  if (method == "Next") return when(state.canGoNext, Kind::kNext);
  if (method == "Previous") return when(state.canGoPrevious, Kind::kPrevious);
  if (method == "Seek" && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(x)"))) {
    gint64 offset = 0;
    g_variant_get(parameters, "(x)", &offset);
    return seekBy(offset, state, nowUs);
  }
  if (method == "SetPosition" && parameters &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ox)"))) {
    const char* trackId = nullptr;
    gint64 position = 0;
    g_variant_get(parameters, "(&ox)", &trackId, &position);
    return setPosition(trackId, position, state);
  }
  return std::nullopt;
}

std::optional<Command> commandForVolume(double volume, const PlayerState& state) {
  if (!state.canControl) return std::nullopt;
  Command command{Kind::kSetVolume};
  // Below 0 is 0 (NaN too); the player takes what is above its own top at its top.
  command.volume = volume >= 0 ? volume : 0.0;
  return command;
}

std::optional<Command> commandForPropertyWrite(const std::string& name, GVariant* value,
                                               const PlayerState& state, std::string* refusal) {
  std::optional<Command> command;
  if (name == "Volume" && g_variant_is_of_type(value, G_VARIANT_TYPE_DOUBLE)) {
    command = commandForVolume(g_variant_get_double(value), state);
  } else if (name == "LoopStatus" && g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) {
    const std::optional<LoopStatus> status = loopStatusNamed(g_variant_get_string(value, nullptr));
    if (!status) {
      *refusal = "invalid";
      return std::nullopt;
    }
    command = Command{Kind::kSetLoopStatus};
    command->loopStatus = *status;
  } else if (name == "Shuffle" && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
    command = Command{Kind::kSetShuffle};
    command->shuffle = g_variant_get_boolean(value) != FALSE;
  } else {
    *refusal = "read-only";
    return std::nullopt;
  }
  if (!state.canControl) {
    *refusal = "no control";
    return std::nullopt;
  }
  return command;
}

void deliver(const Command& command, Player& player) {
  switch (command.kind) {
    case Kind::kPlayPause: player.playPause(); break;
    case Kind::kPlay: player.play(); break;
    case Kind::kPause: player.pause(); break;
    case Kind::kStop: player.stop(); break;
    case Kind::kNext: player.next(); break;
    case Kind::kPrevious: player.previous(); break;
    case Kind::kSeekTo: player.seekTo(command.positionUs); break;
    case Kind::kSetVolume: player.setVolume(command.volume); break;
    case Kind::kSetLoopStatus: player.setLoopStatus(command.loopStatus); break;
    case Kind::kSetShuffle: player.setShuffle(command.shuffle); break;
    case Kind::kQuit: player.quit(); break;
    case Kind::kRaise: player.raise(); break;
  }
}

}  // namespace mpris
