#include "cli/machine_share.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace cli {
namespace {

namespace fs = std::filesystem;

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(" \t\n");
  return text.substr(first, last - first + 1);
}

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  text = trimmed(text);
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || failure != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> all = split(text, '\n');
  std::erase_if(all, [](std::string_view line) { return trimmed(line).empty(); });
  return all;
}

// The file's text, empty when it cannot be read.
std::string readText(const fs::path& path) {
  std::ifstream file(path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool hasWord(std::string_view list, std::string_view word) {
  const std::vector<std::string_view> words = split(list, ',');
  return std::find(words.begin(), words.end(), word) != words.end();
}

// mountinfo writes a space in a path as "\040" (and so on, three octal digits).
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto octal = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '7'; };
    if (text[i] == '\\' && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
      out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct CgroupMount {
  std::string root;   // the part of the hierarchy the mount shows
  std::string point;  // where it is mounted
};

// The mount of the v1 hierarchy with controller, or of v2's (controller empty).
std::optional<CgroupMount> mountFor(std::string_view mountInfo, std::string_view controller) {
  for (const std::string_view line : lines(mountInfo)) {
    std::istringstream fields{std::string(line)};
    std::vector<std::string> words{std::istream_iterator<std::string>(fields),
                                   std::istream_iterator<std::string>()};
    const auto dash = std::find(words.begin(), words.end(), "-");
    if (words.size() < 5 || dash == words.end() || std::distance(dash, words.end()) < 3) continue;
    const std::string& type = dash[1];
    const std::string& options = dash[3];
    const bool wanted = controller.empty() ? type == "cgroup2"
                                           : type == "cgroup" && hasWord(options, controller);
    if (wanted) return CgroupMount{unescaped(words[3]), unescaped(words[4])};
  }
  return std::nullopt;
}

// The process's group in the v1 hierarchy with controller, or v2's (controller empty).
std::optional<std::string> groupFor(std::string_view procSelfCgroup, std::string_view controller) {
  for (const std::string_view line : lines(procSelfCgroup)) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view hierarchy = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const bool wanted = controller.empty() ? hierarchy == "0" && controllers.empty()
                                           : hasWord(controllers, controller);
    if (wanted) return std::string(trimmed(line.substr(second + 1)));
  }
  return std::nullopt;
}

// From the process's group's folder up to the mount's top.
std::vector<fs::path> foldersUp(std::string_view procSelfCgroup, std::string_view mountInfo,
                                const fs::path& root, std::string_view controller) {
  const std::optional<CgroupMount> mount = mountFor(mountInfo, controller);
  const std::optional<std::string> group = groupFor(procSelfCgroup, controller);
  if (!mount || !group) return {};
  std::string below = *group;
  if (mount->root != "/" && below.starts_with(mount->root)) below.erase(0, mount->root.size());
  // A group outside the mount's part (another cgroup namespace's "/.."): only the top is known.
  if (below.find("..") != std::string::npos) below.clear();
  const fs::path top = (root / fs::path(mount->point).relative_path()).lexically_normal();
  std::vector<fs::path> folders;
  for (fs::path folder = (top / fs::path(below).relative_path()).lexically_normal();
       folder != top && folder.has_relative_path(); folder = folder.parent_path()) {
    if (!folder.has_filename()) continue;  // a trailing '/'
    folders.push_back(folder);
  }
  folders.push_back(top);
  return folders;
}

void lower(std::optional<double>* least, std::optional<double> value) {
  if (value && (!*least || *value < **least)) *least = value;
}

// What a memory group leaves below its limit: limit less what it uses, its inactive file cache
// counted as free.
std::optional<std::uint64_t> leftBelowLimit(const fs::path& folder, const char* limitName,
                                            const char* usageName, const char* inactiveKey) {
  const std::optional<std::uint64_t> limit = memoryLimitBytes(readText(folder / limitName));
  if (!limit) return std::nullopt;
  std::uint64_t used = wholeNumber(readText(folder / usageName)).value_or(0);
  const std::uint64_t inactive = fieldValue(readText(folder / "memory.stat"), inactiveKey).value_or(0);
  used -= std::min(used, inactive);
  return *limit - std::min(*limit, used);
}

}  // namespace

int cpusInList(std::string_view list) {
  list = trimmed(list);
  if (list.empty()) return 0;
  int count = 0;
  for (const std::string_view range : split(list, ',')) {
    const std::size_t dash = range.find('-');
    const std::optional<std::uint64_t> first = wholeNumber(range.substr(0, dash));
    const std::optional<std::uint64_t> last =
        dash == std::string_view::npos ? first : wholeNumber(range.substr(dash + 1));
    if (!first || !last || *last < *first || *last - *first >= 1u << 20) return 0;
    count += static_cast<int>(*last - *first + 1);
  }
  return count;
}

std::optional<double> cpuQuotaV2(std::string_view cpuMax) {
  const std::vector<std::string_view> words = split(trimmed(cpuMax), ' ');
  if (words.empty() || words.size() > 2) return std::nullopt;
  const std::optional<std::uint64_t> quota = wholeNumber(words[0]);
  // Without a period the kernel's default, 100 ms.
  const std::optional<std::uint64_t> period =
      words.size() == 2 ? wholeNumber(words[1]) : std::optional<std::uint64_t>(100000);
  if (!quota || !period || *period == 0 || *quota == 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<double> cpuQuotaV1(std::string_view quotaUs, std::string_view periodUs) {
  const std::optional<std::uint64_t> quota = wholeNumber(quotaUs);  // "-1" is none
  const std::optional<std::uint64_t> period = wholeNumber(periodUs);
  if (!quota || !period || *period == 0 || *quota == 0) return std::nullopt;
  return static_cast<double>(*quota) / static_cast<double>(*period);
}

std::optional<std::uint64_t> memoryLimitBytes(std::string_view text) {
  const std::optional<std::uint64_t> bytes = wholeNumber(text);
  // v1 writes "no limit" as the largest page-aligned value below 2^63.
  if (!bytes || *bytes >= (std::uint64_t{1} << 62)) return std::nullopt;
  return bytes;
}

std::optional<std::uint64_t> fieldValue(std::string_view text, std::string_view key) {
  for (const std::string_view line : lines(text)) {
    std::string_view rest = trimmed(line);
    if (!rest.starts_with(key)) continue;
    rest.remove_prefix(key.size());
    if (rest.starts_with(':')) rest.remove_prefix(1);
    if (rest.empty() || (rest[0] != ' ' && rest[0] != '\t')) continue;
    rest = trimmed(rest);
    return wholeNumber(rest.substr(0, rest.find(' ')));
  }
  return std::nullopt;
}

CgroupFolders cgroupFoldersFor(std::string_view procSelfCgroup, std::string_view mountInfo,
                               const fs::path& root) {
  return {foldersUp(procSelfCgroup, mountInfo, root, "cpu"),
          foldersUp(procSelfCgroup, mountInfo, root, "memory"),
          foldersUp(procSelfCgroup, mountInfo, root, "")};
}

MachineShare readMachineShare(const fs::path& root, int affinityCpus) {
  MachineShare share;
  int cpus = affinityCpus;
  if (cpus <= 0) {
    const std::string status = readText(root / "proc/self/status");
    for (const std::string_view line : lines(status)) {
      const std::string_view key = "Cpus_allowed_list:";
      if (line.starts_with(key)) cpus = cpusInList(line.substr(key.size()));
    }
  }
  const CgroupFolders groups = cgroupFoldersFor(readText(root / "proc/self/cgroup"),
                                                readText(root / "proc/self/mountinfo"), root);
  std::optional<double> quota;
  for (const fs::path& folder : groups.cpuV1) {
    lower(&quota, cpuQuotaV1(readText(folder / "cpu.cfs_quota_us"),
                             readText(folder / "cpu.cfs_period_us")));
  }
  for (const fs::path& folder : groups.unified) lower(&quota, cpuQuotaV2(readText(folder / "cpu.max")));
  if (quota) {
    // A quota of 2.5 CPUs keeps three threads busy for most of each period.
    const int byQuota = static_cast<int>(std::ceil(*quota - 1e-9));
    cpus = cpus > 0 ? std::min(cpus, byQuota) : byQuota;
  }
  share.cpus = std::max(1, cpus);

  const std::optional<std::uint64_t> availableKib =
      fieldValue(readText(root / "proc/meminfo"), "MemAvailable");
  std::optional<std::uint64_t> memory;
  if (availableKib) memory = *availableKib * 1024;
  const auto lowerMemory = [&memory](std::optional<std::uint64_t> bytes) {
    if (bytes && (!memory || *bytes < *memory)) memory = bytes;
  };
  for (const fs::path& folder : groups.memoryV1) {
    lowerMemory(leftBelowLimit(folder, "memory.limit_in_bytes", "memory.usage_in_bytes",
                               "total_inactive_file"));
  }
  for (const fs::path& folder : groups.unified) {
    lowerMemory(leftBelowLimit(folder, "memory.max", "memory.current", "inactive_file"));
  }
  share.memoryBytes = memory.value_or(0);
  return share;
}

MachineShare machineShare() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int affinity = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  return readMachineShare("/", affinity);
}

std::string machineShareText(const MachineShare& share) {
  std::string text = std::to_string(share.cpus) + (share.cpus == 1 ? " CPU, " : " CPUs, ");
  if (share.memoryBytes == 0) return text + "memory not known";
  char memory[64];
  std::snprintf(memory, sizeof memory, "%.1f GiB of memory",
                static_cast<double>(share.memoryBytes) / (1024.0 * 1024.0 * 1024.0));
  return text + memory;
}

}  // namespace cli
