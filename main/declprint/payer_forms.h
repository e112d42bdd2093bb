// The table of the payer's returns PIT-4R and PIT-8AR, every edition, as
// the mappers read it: each step puts working values (or constants) into a
// run of boxes.  Generated into payer_forms_table.cpp from payer_forms.txt.
#pragma once

#include <span>
#include <string_view>

namespace tvx::declprint {

enum class StepKind {
    Row,    // Z<row><month> for `count` months from `month`, in P_<first> on
    Zero,   // `count` boxes holding 0
    Off,    // `count` check boxes holding "0"
    Marks,  // the relief marks (APIT48COVID) of months 1 to `count`
    Pair,   // P_<first>_1 `a`, P_<first>_2 `b`
    Blank,  // P_<first> ""
};

struct FormStep {
    StepKind kind;
    std::string_view row;
    int first;
    int month;
    int count;
    std::string_view a, b;
};

// The header a form has: (9) on: P_1 .. P_9 with the correction kind in P_7
// and the person kind in P_8; the oldest: the person kind in P_7 and the
// name in P_8; None: the blank (6) editions.
enum class FormHeader { None, H8, H13 };

struct PayerForm {
    std::string_view code;
    std::string_view mapper;
    FormHeader header;
    std::span<const FormStep> steps;
};

std::span<const PayerForm> payer_forms();

}  // namespace tvx::declprint
