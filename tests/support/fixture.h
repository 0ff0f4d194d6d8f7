// The fixtures the test files share: a fresh temporary folder for each
// test, and one that the test also works in.
#ifndef HDRSCAN_TESTS_FIXTURE_H
#define HDRSCAN_TESTS_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "files.h"
#include "harness.h"

// A test with a temporary folder of its own, dir, removed after it.
class folder_test : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }

    // The path of name in dir.
    std::string at(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

// A folder_test that runs in its folder, as the tool does in the folder it
// is started in, and goes back where it was before the folder is removed.
class inside_folder_test : public folder_test {
protected:
    void SetUp() override
    {
        folder_test::SetUp();
        home = current_dir();
        change_dir(dir);
    }
    void TearDown() override
    {
        change_dir(home);
        folder_test::TearDown();
    }

    std::string home;
};

#endif
