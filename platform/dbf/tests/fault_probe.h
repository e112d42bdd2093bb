// The read-fault probe of the data builders: a builder run once on sound
// files, then again with the Nth read of a table, index or memo file
// failing, once and from then on, for every N its sound run reached.  Each
// faulty run must give the sound result whole or an error: a row twice or a
// row missing passed off as a result fails the probe, and a run that never
// ends hangs it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "base/result.h"
#include "base/value.h"
#include "dbf/dbf.h"
#include "dbf/io.h"

namespace tvx::dbf::testing {

// A value as text, whole, for comparing results.
inline std::string dump(const Value& v) {
    switch (v.type()) {
        case ValueType::Nil: return "nil";
        case ValueType::Text: return "\"" + v.text() + "\"";
        case ValueType::Number: return v.number().to_string();
        case ValueType::Date: return "d" + std::to_string(v.date().julian());
        case ValueType::DateTime: return "t";
        case ValueType::Logical: return v.logical() ? "T" : "F";
        case ValueType::List: {
            std::string s = "[";
            for (const Value& x : v.list()) s += dump(x) + ",";
            return s + "]";
        }
        case ValueType::Record: {
            std::string s = "{";
            for (const auto& [k, x] : v.record()) s += k + ":" + dump(x) + ",";
            return s + "}";
        }
    }
    return "?";
}

struct ProbeCounts {
    int reads = 0;   // reads of the sound run
    int errors = 0;  // faulty runs that ended with an error
};

// `build` opens what it reads itself (so each run reads the files anew) and
// renders its result as text; `name` names it in the messages.
inline ProbeCounts probe_reads(const std::string& name, const std::function<Result<std::string>()>& build) {
    ProbeCounts counts;
    // One for the whole test program: what a builder left open keeps its
    // files through it after the probe.
    static FaultyFileSystem faulty(posix_file_system());
    faulty.reset();
    set_file_system(&faulty);
    // A damaged value the engine tells of counts as the error it is.
    bool damage = false;
    set_damage_reporter([&](const Error&) { damage = true; });
    const int before = faulty.calls(FaultyFileSystem::Op::Read);
    auto sound = build();
    counts.reads = faulty.calls(FaultyFileSystem::Op::Read) - before;
    EXPECT_TRUE(sound.ok()) << name << ": " << (sound.ok() ? "" : sound.error().message);
    EXPECT_FALSE(damage) << name;
    EXPECT_GT(counts.reads, 0) << name;
    if (sound.ok()) {
        for (bool lasting : {false, true}) {
            for (int nth = 1; nth <= counts.reads; ++nth) {
                damage = false;
                if (lasting) faulty.fail_from(FaultyFileSystem::Op::Read, nth, FaultyFileSystem::Fault::Error);
                else faulty.fail_at(FaultyFileSystem::Op::Read, nth, FaultyFileSystem::Fault::Error);
                auto got = build();
                const bool fired = faulty.fired();
                faulty.reset();
                if (!got.ok() || damage) {
                    ++counts.errors;
                    continue;
                }
                // A read that failed and was not told must not have changed the result.
                if (*got != *sound) {
                    size_t at = 0;
                    while (at < got->size() && at < sound->size() && (*got)[at] == (*sound)[at]) ++at;
                    const size_t from = at > 60 ? at - 60 : 0;
                    ADD_FAILURE() << name << ": read " << nth << (lasting ? " and after" : "")
                                  << (fired ? " failed" : " did not fail") << " and the result changed (" << got->size()
                                  << " characters for " << sound->size() << "):\n  got   ..." << got->substr(from, 160)
                                  << "\n  sound ..." << sound->substr(from, 160);
                    break;
                }
            }
        }
    }
    set_damage_reporter({});
    set_file_system(nullptr);
    std::string key = name;
    std::replace(key.begin(), key.end(), ' ', '_');
    ::testing::Test::RecordProperty(
        key, std::to_string(counts.reads) + " reads, " + std::to_string(counts.errors) + " faulty runs reported");
    EXPECT_GT(counts.errors, 0) << name << ": no faulty run was reported";
    return counts;
}

}  // namespace tvx::dbf::testing
