// The processor the tool runs on is the one the round asks for: the probe
// (cpu_probe.cpp), started as the runner starts the tool, answers as the
// round expects (HDRSCAN_EXPECT_AVX2, "yes" or "no") or, outside such a
// round, as this machine does. Without this the rounds under
// qemu-x86_64 -cpu MODEL would pass on a model that has AVX2 after all, or
// with the tool not under the emulator at all.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "files.h"
#include "run.h"

namespace {

TEST(cpu, the_tool_runs_on_the_processor_the_round_asks_for)
{
    const char* expected = getenv("HDRSCAN_EXPECT_AVX2");
    __builtin_cpu_init();
    std::string avx2 = expected ? expected : __builtin_cpu_supports("avx2") ? "yes" : "no";
    std::string dir = make_temp_dir();
    run_options how;
    how.program = HDRSCAN_CPU_PROBE;
    run_result r = run_tool(dir, {}, how);
    EXPECT_EQ(r.out, "avx2: " + avx2 + "\n");
    EXPECT_EQ(r.status, 0);
    remove_tree(dir);
}

}  // namespace
