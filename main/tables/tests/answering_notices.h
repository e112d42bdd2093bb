// The notices of the table routines for tests without a screen whose
// processes share a table: somebody is there, and every wait is answered
// with a key other than Esc, so the routines try again until they get it.
#pragma once

#include <string_view>
#include <thread>

#include "tables/notices.h"

namespace tvx::tables {

class AnsweringNotices : public TableNotices {
public:
    AnsweringNotices() { set_table_notices(this); }
    ~AnsweringNotices() override { set_table_notices(nullptr); }
    AnsweringNotices(const AnsweringNotices&) = delete;
    AnsweringNotices& operator=(const AnsweringNotices&) = delete;

    bool shown() const override { return true; }
    bool wait(std::string_view) override {
        std::this_thread::yield();
        return false;
    }
    void message(std::string_view) override {}
};

}  // namespace tvx::tables
