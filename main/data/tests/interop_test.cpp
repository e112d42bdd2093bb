// A freshly created data folder as an independent reader (python3-dbf) sees it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "data/table_maintenance.h"

namespace tvx::data {
namespace {

namespace fs = std::filesystem;

TEST(Interop, PythonDbfSeesEveryTableWithTheDictionaryFields) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    const fs::path dir = fs::temp_directory_path() / ("tvx-data-interop-" + std::to_string(getpid()));
    // The creation keeps tables it finds, so a folder left by an earlier process with the same
    // number must go first, or its old tables would be read instead of new ones.
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(DBFUTWORZWSZYSTKO(dir).ok());
    const std::string script = std::string(TVX_SOURCE_DIR) + "/main/data/tests/read_with_python_dbf.py";
    const std::string command = "/usr/bin/python3 '" + script + "' '" + dir.string() + "'";
    // The result is 0 only when the shell ran and the script ended with 0.
    const int status = std::system(command.c_str());
    fs::remove_all(dir);
    EXPECT_EQ(status, 0) << command;
}

}  // namespace
}  // namespace tvx::data
