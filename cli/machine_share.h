#pragma once
// The share of the machine this process may use: its CPUs and its memory, as the kernel limits
// them, for every pool the programs size (the renderer's encoder and drawing threads, the
// batch's tracks side by side, the tempo tool's files and spectra). Neither the CPUs the host
// has nor its free memory: a `taskset`, a container's cpuset or CPU quota and a memory limit
// all give fewer.
//
// Rules:
// - CPUs: those of the process's affinity mask, and no more than its cgroup's CPU quota rounded
//   up (v2 `cpu.max` "QUOTA PERIOD", v1 `cpu.cfs_quota_us` / `cpu.cfs_period_us`), the smallest
//   quota of the group and every group above it. At least 1.
// - Memory: what the system has available (/proc/meminfo `MemAvailable`), and no more than each
//   memory cgroup of the process (and above) leaves below its limit (v2 `memory.max` less
//   `memory.current`, v1 `memory.limit_in_bytes` less `memory.usage_in_bytes`), its inactive
//   file cache counted as free, since the kernel drops it before it reclaims anything else.
// - The groups are found as the kernel names them (/proc/self/cgroup) below the mounts that
//   hold them (/proc/self/mountinfo); a file that is missing or unreadable sets no limit.
//
// The text readers are pure; readMachineShare reads files below a root folder ("/" for the
// system, a fixture tree in tests); machineShare() asks the live process.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct MachineShare {
  int cpus = 1;                   // >= 1
  std::uint64_t memoryBytes = 0;  // available now to this process; 0 when nothing says
};

// The CPUs in a kernel CPU list ("0-3,8,10-11": 7). 0 when the text is no such list.
int cpusInList(std::string_view list);

// The CPUs a cgroup v2 `cpu.max` ("200000 100000": 2.0) allows; nothing for "max ..." or text
// that is no quota.
std::optional<double> cpuQuotaV2(std::string_view cpuMax);

// The same from v1's two files (quota -1: none).
std::optional<double> cpuQuotaV1(std::string_view quotaUs, std::string_view periodUs);

// A memory limit's bytes: nothing for v2's "max" or v1's "no limit" (a value within a page
// or so of 2^63, as the kernel writes it).
std::optional<std::uint64_t> memoryLimitBytes(std::string_view text);

// A "key value" line's value from a text of such lines (/proc/meminfo's "MemAvailable: 123 kB"
// gives 123; memory.stat's "inactive_file 4096" gives 4096).
std::optional<std::uint64_t> fieldValue(std::string_view text, std::string_view key);

// The folders of the process's cgroups that limit CPU and memory, each from the process's own
// group up to the top of its mount, below root, from the texts of /proc/self/cgroup and
// /proc/self/mountinfo. v1's "cpu" and "memory" hierarchies and v2's unified one (which has
// both, where its controllers are on) may all be there.
struct CgroupFolders {
  std::vector<std::filesystem::path> cpuV1, memoryV1, unified;
};
CgroupFolders cgroupFoldersFor(std::string_view procSelfCgroup, std::string_view mountInfo,
                               const std::filesystem::path& root);

// The share as the files below root say. affinityCpus: the CPUs of the affinity mask when the
// caller has them (sched_getaffinity), 0 to read root/proc/self/status's Cpus_allowed_list.
MachineShare readMachineShare(const std::filesystem::path& root, int affinityCpus);

// This process's share now (sched_getaffinity and the system's files). Any thread; reads a
// dozen small files.
MachineShare machineShare();

// "8 CPUs, 5.3 GiB of memory" (or "... memory not known"), for messages.
std::string machineShareText(const MachineShare& share);

}  // namespace cli
