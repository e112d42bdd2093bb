// The host's dialog table as the tests give it to the library: each entry
// records what the library asked and answers as the test set it.
#pragma once

#include "onlinelib/frame.h"
#include "onlinelib/talvorex.h"

#include <functional>
#include <string>
#include <vector>

namespace tvx::online::testing {

// Stands in for the host program's window. The constructor puts the table's address into the
// shared state and the destructor clears it, so the object must live through the library calls
// under test, and two must not exist at once. Copying is deleted because the table points back to
// this object.
class FakeDialogs {
public:
    FakeDialogs() {
        m_table.version = TVX_HOST_DIALOGS_VERSION;
        m_table.host = this;
        // The entries are plain C function pointers, so the lambdas capture nothing and find their
        // object through the host pointer. Without an on_form the form answers 0.
        m_table.settings_form = [](void* h, const char* caption, TvxSettingsForm* form) -> int32_t {
            auto* self = static_cast<FakeDialogs*>(h);
            self->captions.emplace_back(caption);
            return self->on_form ? self->on_form(*form) : 0;
        };
        m_table.text_viewer = [](void* h, const char* caption, const char* text, const char* check, int32_t* checked,
                                 const char* close) {
            auto* self = static_cast<FakeDialogs*>(h);
            self->captions.emplace_back(caption);
            self->viewed.emplace_back(text);
            self->check_caption = check;
            self->close_caption = close;
            *checked = self->tick ? 1 : 0;
        };
        // The object itself serves as the box handle. The step texts are copied, and boxes_open
        // returns to 0 when each opened box has been closed.
        m_table.progress_open = [](void* h, const char* caption, const char* const* steps, int32_t count,
                                   const char* cancel) -> void* {
            auto* self = static_cast<FakeDialogs*>(h);
            self->captions.emplace_back(caption);
            self->steps.assign(steps, steps + count);
            self->cancel_caption = cancel;
            ++self->boxes_open;
            return self;
        };
        // No count comes with the states, so their number is that of the steps given at opening. A
        // press counts only while cancel is non-zero; with press_cancel set and the button
        // disabled the answer is still 0.
        m_table.progress_update = [](void* h, void*, const int32_t* states, const char* line, int64_t, int64_t,
                                     int32_t cancel) -> int32_t {
            auto* self = static_cast<FakeDialogs*>(h);
            self->states.assign(states, states + self->steps.size());
            self->lines.emplace_back(line);
            if (cancel != 0) self->cancel_seen = true;
            return cancel != 0 && self->press_cancel ? 1 : 0;
        };
        m_table.progress_close = [](void* h, void*) { --static_cast<FakeDialogs*>(h)->boxes_open; };
        m_table.open_file = [](void* h, const char* title, const char* filter, char* path,
                               int32_t capacity) -> int32_t {
            auto* self = static_cast<FakeDialogs*>(h);
            self->captions.emplace_back(title);
            self->filter = filter;
            // An empty choice acts as a cancelled dialog. The name must leave room for its zero:
            // with a capacity of 10, nine characters fit and ten give 0.
            if (self->chosen_file.empty() || self->chosen_file.size() >= static_cast<size_t>(capacity)) return 0;
            self->chosen_file.copy(path, self->chosen_file.size());
            // std::string::copy writes no terminating zero.
            path[self->chosen_file.size()] = '\0';
            return 1;
        };
        m_table.message_box = [](void* h, const char* text, int32_t kind) {
            // The prefix keeps the kind in the recorded text: "! " for kind 1, "i " for the
            // others.
            static_cast<FakeDialogs*>(h)->messages.push_back((kind == 1 ? "! " : "i ") + std::string(text));
        };
        state().host_window = reinterpret_cast<TvxWindow>(&m_table);
    }
    ~FakeDialogs() { state().host_window = 0; }
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    // Answers.
    std::function<int32_t(TvxSettingsForm&)> on_form;
    bool tick = false;          // the viewer's check box as the user leaves it
    bool press_cancel = false;  // the progress box's button, once it is enabled
    std::string chosen_file;    // the open-file dialog's answer

    // What was asked.
    std::vector<std::string> captions, viewed, steps, lines, messages;
    std::vector<int32_t> states;
    std::string check_caption, close_caption, cancel_caption, filter;
    bool cancel_seen = false;
    int boxes_open = 0;

private:
    TvxHostDialogs m_table{};
};

}  // namespace tvx::online::testing
