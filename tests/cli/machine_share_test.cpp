// The CPUs and memory a process may use, from the kernel's texts and from fixture trees laid
// out as /proc and /sys/fs/cgroup are: a host, a taskset, cgroup v1 and v2 quotas and limits
// on the group or a group above it, containers that mount their own part of the hierarchy.

#include "cli/machine_share.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kMiB = 1024 * 1024;

TEST(MachineShareText, CpuListsQuotasAndLimits) {
  struct ListCase { const char* text; int cpus; };
  for (const ListCase& c : {ListCase{"0-14\n", 15}, {"0", 1}, {"0-3,8,10-11", 7}, {"5-5", 1},
                            {"", 0}, {"3-1", 0}, {"0-x", 0}, {"0,,2", 0}}) {
    EXPECT_EQ(cli::cpusInList(c.text), c.cpus) << "'" << c.text << "'";
  }
  struct QuotaCase { const char* text; std::optional<double> cpus; };
  for (const QuotaCase& c : {QuotaCase{"200000 100000\n", 2.0}, {"150000 100000", 1.5},
                             {"max 100000", std::nullopt}, {"50000", 0.5}, {"0 100000", std::nullopt},
                             {"", std::nullopt}, {"1 2 3", std::nullopt}}) {
    EXPECT_EQ(cli::cpuQuotaV2(c.text), c.cpus) << "'" << c.text << "'";
  }
  EXPECT_EQ(cli::cpuQuotaV1("400000\n", "100000\n"), 4.0);
  EXPECT_EQ(cli::cpuQuotaV1("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(cli::cpuQuotaV1("100000", "0"), std::nullopt);
  EXPECT_EQ(cli::memoryLimitBytes("1073741824\n"), 1073741824u);
  EXPECT_EQ(cli::memoryLimitBytes("max\n"), std::nullopt);
  EXPECT_EQ(cli::memoryLimitBytes("9223372036854771712\n"), std::nullopt);  // v1's "none"
  EXPECT_EQ(cli::fieldValue("MemTotal: 24 kB\nMemAvailable:   23512 kB\n", "MemAvailable"), 23512u);
  EXPECT_EQ(cli::fieldValue("active_file 1\ninactive_file 4096\n", "inactive_file"), 4096u);
  EXPECT_EQ(cli::fieldValue("total_inactive_file 7\n", "inactive_file"), std::nullopt);
}

// A fixture tree: file path (below the root) to its text.
using Tree = std::map<std::string, std::string>;

fs::path write(const Tree& tree, const std::string& name) {
  const fs::path root = fs::path(testing::TempDir()) / ("machine_share_" + name);
  fs::remove_all(root);
  for (const auto& [path, text] : tree) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  }
  return root;
}

const char* kMeminfo = "MemTotal: 25165824 kB\nMemFree: 20000000 kB\nMemAvailable: 16777216 kB\n";  // 16 GiB
const char* kHybridMounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
    "46 36 0:42 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";
const char* kUnifiedMount = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw\n";

struct ShareCase {
  const char* name;
  Tree tree;
  int affinityCpus;  // 0: from status
  int cpus;
  std::uint64_t memoryBytes;
};

TEST(MachineShare, FromTheFilesOfHostsTasksetsAndContainers) {
  const std::string status15 = "Name:\tx\nCpus_allowed:\t7fff\nCpus_allowed_list:\t0-14\n";
  const ShareCase cases[] = {
      {"host, cgroup v1 without limits",
       {{"proc/self/status", status15},
        {"proc/meminfo", kMeminfo},
        {"proc/self/mountinfo", kHybridMounts},
        {"proc/self/cgroup", "4:memory:/jobs/one\n1:cpu:/\n0::/\n"},
        {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/memory/jobs/one/memory.limit_in_bytes", "9223372036854771712\n"}},
       0, 15, 16384 * kMiB},
      {"taskset to 4, from the status",
       {{"proc/self/status", "Cpus_allowed_list:\t0-1,8-9\n"}, {"proc/meminfo", kMeminfo}},
       0, 4, 16384 * kMiB},
      {"the affinity the caller read wins over the status",
       {{"proc/self/status", status15}}, 3, 3, 0},
      {"v1 quota of 2 CPUs and a memory limit, on a group above the process's",
       {{"proc/self/status", status15},
        {"proc/meminfo", kMeminfo},
        {"proc/self/mountinfo", kHybridMounts},
        {"proc/self/cgroup", "4:memory:/two/job\n1:cpu,cpuacct:/two/job\n0::/\n"},
        {"sys/fs/cgroup/cpu/two/cpu.cfs_quota_us", "200000\n"},
        {"sys/fs/cgroup/cpu/two/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/cpu/two/job/cpu.cfs_quota_us", "400000\n"},
        {"sys/fs/cgroup/cpu/two/job/cpu.cfs_period_us", "100000\n"},
        {"sys/fs/cgroup/memory/two/memory.limit_in_bytes", "2147483648\n"},
        {"sys/fs/cgroup/memory/two/memory.usage_in_bytes", "1073741824\n"},
        {"sys/fs/cgroup/memory/two/memory.stat", "cache 5\ntotal_inactive_file 536870912\n"}},
       0, 2, 1536 * kMiB},
      {"v2 container: its own group mounted as the top, 1.5 CPUs, 1 GiB",
       {{"proc/self/status", status15},
        {"proc/meminfo", kMeminfo},
        {"proc/self/mountinfo", kUnifiedMount},
        {"proc/self/cgroup", "0::/\n"},
        {"sys/fs/cgroup/cpu.max", "150000 100000\n"},
        {"sys/fs/cgroup/memory.max", "1073741824\n"},
        {"sys/fs/cgroup/memory.current", "268435456\n"},
        {"sys/fs/cgroup/memory.stat", "anon 1\ninactive_file 134217728\n"}},
       0, 2, 896 * kMiB},
      {"v2 nested groups: the least quota and the least room of all levels",
       {{"proc/self/status", status15},
        {"proc/meminfo", kMeminfo},
        {"proc/self/mountinfo", kUnifiedMount},
        {"proc/self/cgroup", "0::/pod/box\n"},
        {"sys/fs/cgroup/cpu.max", "max 100000\n"},
        {"sys/fs/cgroup/pod/cpu.max", "500000 100000\n"},
        {"sys/fs/cgroup/pod/box/cpu.max", "250000 100000\n"},
        {"sys/fs/cgroup/pod/memory.max", "max\n"},
        {"sys/fs/cgroup/pod/box/memory.max", "4294967296\n"},
        {"sys/fs/cgroup/pod/box/memory.current", "1073741824\n"}},
       0, 3, 3072 * kMiB},
      {"v1 mount of a container's own part: the group's path is below the mount's root",
       {{"proc/self/status", status15},
        {"proc/meminfo", kMeminfo},
        {"proc/self/mountinfo",
         "37 36 0:33 /docker/abc /sys/fs/cgroup/cpu ro - cgroup cgroup rw,cpu,cpuacct\n"},
        {"proc/self/cgroup", "1:cpu,cpuacct:/docker/abc/task\n"},
        {"sys/fs/cgroup/cpu/task/cpu.cfs_quota_us", "50000\n"},
        {"sys/fs/cgroup/cpu/task/cpu.cfs_period_us", "100000\n"}},
       0, 1, 16384 * kMiB},
      {"a quota above the affinity leaves the affinity",
       {{"proc/self/mountinfo", kUnifiedMount},
        {"proc/self/cgroup", "0::/\n"},
        {"sys/fs/cgroup/cpu.max", "1600000 100000\n"}},
       6, 6, 0},
      {"nothing readable: one CPU, memory unknown", {}, 0, 1, 0},
  };
  for (const ShareCase& c : cases) {
    const cli::MachineShare share = cli::readMachineShare(write(c.tree, std::to_string(&c - cases)), c.affinityCpus);
    EXPECT_EQ(share.cpus, c.cpus) << c.name;
    EXPECT_EQ(share.memoryBytes, c.memoryBytes) << c.name;
  }
}

TEST(MachineShare, FoldersFromTheProcessUpToTheMountsTop) {
  const cli::CgroupFolders folders = cli::cgroupFoldersFor(
      "4:memory:/a/b\n1:cpu:/c\n0::/d/e\n",
      std::string(kHybridMounts) +
          "50 36 0:50 / /mnt/with\\040space rw - cgroup cgroup rw,pids\n",
      "/r");
  EXPECT_EQ(folders.memoryV1, (std::vector<fs::path>{"/r/sys/fs/cgroup/memory/a/b",
                                                     "/r/sys/fs/cgroup/memory/a",
                                                     "/r/sys/fs/cgroup/memory"}));
  EXPECT_EQ(folders.cpuV1, (std::vector<fs::path>{"/r/sys/fs/cgroup/cpu/c", "/r/sys/fs/cgroup/cpu"}));
  EXPECT_EQ(folders.unified, (std::vector<fs::path>{"/r/sys/fs/cgroup/unified/d/e",
                                                    "/r/sys/fs/cgroup/unified/d",
                                                    "/r/sys/fs/cgroup/unified"}));
  // Another namespace's group, outside the mount's part: the mount's top alone.
  EXPECT_EQ(cli::cgroupFoldersFor("0::/../../x\n", kUnifiedMount, "/").unified,
            (std::vector<fs::path>{"/sys/fs/cgroup"}));
}

TEST(MachineShare, TheLiveProcessHasItsAffinity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const cli::MachineShare share = cli::machineShare();
  EXPECT_GE(share.cpus, 1);
  EXPECT_LE(share.cpus, CPU_COUNT(&set));
  EXPECT_GT(share.memoryBytes, 0u);
}

}  // namespace
