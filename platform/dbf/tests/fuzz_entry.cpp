/*
 * Turns one block of bytes into a table, memo and index file in memory and drives the readers over
 * them. pack builds such a block, and run_one splits it, opens the table, reads rows, walks the
 * index and tries an append. Errors simply end a step, since damaged input is expected. The memory
 * file system is installed globally, so run_one removes it before it is destroyed.
 */
#include "fuzz_entry.h"

#include <cstring>

#include "dbf/dbf.h"
#include "dbf/engine.h"
#include "dbf/io.h"

namespace tvx::dbf::fuzz {
namespace {

void put(FileSystem& fs, const char* name, const uint8_t* p, size_t n) {
    auto f = fs.open(name, OpenMode::CreateOrTruncate);
    if (f.ok() && n) (void)(*f)->write(p, n, 0);
}

}  // namespace

std::string pack(const std::string& dbf, const std::string& fpt, const std::string& cdx) {
    std::string s(8, '\0');
    put_u32(&s[0], static_cast<uint32_t>(dbf.size()));
    put_u32(&s[4], static_cast<uint32_t>(fpt.size()));
    return s + dbf + fpt + cdx;
}

void run_one(const uint8_t* data, size_t size) {
    if (size < 8) return;
    size_t a = get_u32(data), b = get_u32(data + 4);
    const uint8_t* p = data + 8;
    size_t rest = size - 8;
    // Lengths are cut to the bytes present, a first so that rest - a cannot wrap. With 100 bytes
    // and lengths 80 and 50, the memo gets 20 and the index none.
    a = std::min(a, rest);
    b = std::min(b, rest - a);
    auto fs = make_memory_file_system();
    put(*fs, "f.dbf", p, a);
    put(*fs, "f.fpt", p + a, b);
    put(*fs, "k.cdx", p + a + b, rest - a - b);
    set_file_system(fs.get());
    {
        auto r = Table::open("f.dbf", {Share::Exclusive});
        if (r.ok()) {
            auto t = std::move(r).value();
            const int fields = static_cast<int>(t->structure().size());
            // Records are bounded by the file, so this loop is too.
            for (uint32_t n = 1; n <= t->reccount() && n <= 2000; ++n) {
                if (!t->go_to(n).ok()) break;
                for (int i = 0; i < fields; ++i) (void)t->get(i);
            }
            IndexDef def{"k", [](const Table& x) { return std::string(x.raw(0)).substr(0, 600); }, {}, ""};
            if (t->attach_index(def).ok()) {
                int steps = 0;
                // Damaged index pages can link in a ring, so the step limit ends the walk.
                for (Status s = t->go_top(); s.ok() && !t->eof() && steps < 3000; s = t->skip(), ++steps) {}
                (void)t->seek_raw(std::string(t->current_key()).substr(0, 3), true);
            }
            // A row appended to damaged memo and index files.
            if (t->append_blank().ok() && fields > 0) (void)t->put(0, Value(std::string("x")));
            (void)t->close();
        }
    }
    set_file_system(nullptr);
}

}  // namespace tvx::dbf::fuzz
