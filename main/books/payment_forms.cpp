/*
 * Lays out payment forms as plain lines of text in which column and row positions are fixed.
 * form_lines checks the accounts first, prepares the parties, the title and the amount once, and
 * then writes the same block of rows twice, the narrow counterfoil at the left and the order at
 * the right. PaymentForm carries the values between the program-wide variables and these
 * functions, so the variables must be set before from_vars reads them. postal_order_lines builds
 * one column of text and repeats it three times across; postal_order_text puts the printer codes
 * around it.
 */
#include "books/payment_forms.h"

#include "base/codec.h"
#include "base/helpers.h"
#include "base/vars.h"
#include "base/xbase.h"

namespace tvx::books {
namespace {

// The length of a Polish account number: 2 check digits and 24 more.
constexpr int kAccountLength = 26;
constexpr int kSide = 19;       // the counterfoil's width
constexpr int kGap = 5;         // between the counterfoil and the order
constexpr int kPartWidth = 52;  // the order's text width
// Two rows of kPartWidth: a name, street and town that together pass 104 characters are cut. The
// title has the same room.
constexpr int kPartyWidth = 104;
constexpr int kTitleWidth = 104;
constexpr int kPartsApart = 7;  // empty lines between the two parts

// Characters [start, start + count) of a text, 1-based as the form counts them.
std::string part(std::string_view text, int start, int count) { return SUBSTR(text, start, count); }

// A blank piece is passed over together with its separator, so a party without a street gives
// "NAME TOWN" with a single blank.
std::string joined(std::string_view a, std::string_view b, std::string_view c) {
    std::string out;
    for (std::string_view piece : {a, b, c}) {
        const std::string t = ALLTRIM(piece);
        if (t.empty()) continue;
        if (!out.empty()) out += ' ';
        out += t;
    }
    return out;
}

// 1234.5 gives "**1234.50": STR pads on the left to 15 places, so the blanks must go before the
// asterisks are put in front.
std::string amount_text(const Decimal& amount) { return "**" + ALLTRIM(STR(amount.round(2), 15, 2)); }

}  // namespace

// Reads the same 14 names that to_vars writes; a field added to one must be added to the other, or
// it is lost on the way through the variables.
PaymentForm PaymentForm::from_vars() {
    const VarStore& v = VarStore::global();
    auto t = [&](std::string_view name) { return v.get(name).text(); };
    PaymentForm f;
    f.NAZWA_WIE = t("ZNAZWA_WIE");
    f.ULICA_WIE = t("ZULICA_WIE");
    f.MIEJSC_WIE = t("ZMIEJSC_WIE");
    f.BANK_WIE = t("ZBANK_WIE");
    f.KONTO_WIE = t("ZKONTO_WIE");
    f.NAZWA_PLA = t("ZNAZWA_PLA");
    f.ULICA_PLA = t("ZULICA_PLA");
    f.MIEJSC_PLA = t("ZMIEJSC_PLA");
    f.BANK_PLA = t("ZBANK_PLA");
    f.KONTO_PLA = t("ZKONTO_PLA");
    f.KWOTA = v.get("ZKWOTA").number();
    f.TRESC = t("ZTRESC");
    f.DATA = v.get("ZDATA").date();
    f.PODATKI = v.get("ZPODATKI").logical();
    return f;
}

void PaymentForm::to_vars() const {
    VarStore& v = VarStore::global();
    v.set("ZNAZWA_WIE", Value(NAZWA_WIE));
    v.set("ZULICA_WIE", Value(ULICA_WIE));
    v.set("ZMIEJSC_WIE", Value(MIEJSC_WIE));
    v.set("ZBANK_WIE", Value(BANK_WIE));
    v.set("ZKONTO_WIE", Value(KONTO_WIE));
    v.set("ZNAZWA_PLA", Value(NAZWA_PLA));
    v.set("ZULICA_PLA", Value(ULICA_PLA));
    v.set("ZMIEJSC_PLA", Value(MIEJSC_PLA));
    v.set("ZBANK_PLA", Value(BANK_PLA));
    v.set("ZKONTO_PLA", Value(KONTO_PLA));
    v.set("ZKWOTA", Value(KWOTA));
    v.set("ZTRESC", Value(TRESC));
    v.set("ZDATA", Value(DATA));
    v.set("ZPODATKI", Value(PODATKI));
}

std::string account_digits(std::string_view account) {
    std::string out;
    for (char c : account)
        if (c != ' ' && c != '-') out += c;
    return out;
}

bool account_whole(std::string_view account) {
    const std::string d = account_digits(account);
    // Only blanks and hyphens were taken out, so an account with the prefix "PL" has 28 characters
    // here and is not whole.
    if (d.size() != kAccountLength) return false;
    for (char c : d)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string account_grouped(std::string_view account) {
    // The length is not checked: "1234567" gives "12 3456 7". form_lines asks account_whole before
    // it relies on the full 32 characters.
    const std::string d = account_digits(account);
    std::string out = d.substr(0, 2);
    for (size_t at = 2; at < d.size(); at += 4) out += " " + d.substr(at, 4);
    return out;
}

std::string account_boxes(std::string_view account) {
    const std::string d = account_digits(account);
    std::string out = d.substr(0, 2);
    // A whole account takes 2 + 6 * 8 = 50 columns, which fits the 52 of the order's text.
    for (size_t at = 2; at < d.size(); at += 4) out += "  " + PADC(d.substr(at, 4), 6);
    return out;
}

std::string spaced(std::string_view text) {
    std::string out;
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        if (!first) out += ' ';
        // utf8::next moves `pos` past a whole character, so a Polish letter of two bytes is not
        // split by the blank. "AB1" becomes "A B 1".
        utf8::append(out, utf8::next(text, pos));
        first = false;
    }
    return out;
}

TaxTitle TaxTitle::parse(std::string_view tresc) {
    // Padding to 54 lets the fixed positions be cut from a short title too; the missing ones come
    // out blank. Positions 15 and 17-19 are separators and are not kept, so text() writes blanks
    // there.
    const std::string t = PADR(tresc, 54);
    TaxTitle x;
    x.identifier = part(t, 1, 14);
    x.type = part(t, 16, 1);
    x.year = part(t, 20, 2);
    x.period_type = part(t, 22, 1);
    x.number = part(t, 23, 4);
    x.symbol = part(t, 27, 7);
    x.obligation = part(t, 34, 21);
    return x;
}

std::string TaxTitle::text() const {
    return PADR(identifier, 14) + " " + PADR(type, 1) + SPACE(3) + PADR(year, 2) + PADR(period_type, 1) +
           PADR(number, 4) + PADR(symbol, 7) + PADR(obligation, 21);
}

std::string printed_title(const PaymentForm& form) {
    if (!form.PODATKI) return LEFT(form.TRESC, kTitleWidth);
    // The spaced parts take 27 + 3 + 1 + 6 + 13 + 2 = 52 columns up to the symbol, exactly
    // kPartWidth. form_lines cuts the title there, so the symbol opens the second title row;
    // changing a gap here shifts that cut.
    const TaxTitle t = TaxTitle::parse(form.TRESC);
    // Every position keeps its box on the form, blanks included.
    return spaced(t.identifier) + SPACE(3) + t.type + SPACE(6) + spaced(t.year + t.period_type + t.number) + SPACE(2) +
           spaced(t.symbol) + " " + RTRIM(t.obligation);
}

Result<std::vector<std::string>> form_lines(const PaymentForm& form, FormKind kind, int top, int left) {
    const bool transfer = kind == FormKind::Transfer;
    if (!account_whole(form.KONTO_WIE))
        return Error(kErrAccount, "Rachunek odbiorcy nie ma 26 cyfr: " + ALLTRIM(form.KONTO_WIE));
    // A deposit does not print the payer's account, so it is not checked for one.
    if (transfer && !account_whole(form.KONTO_PLA))
        return Error(kErrAccount, "Rachunek zleceniodawcy nie ma 26 cyfr: " + ALLTRIM(form.KONTO_PLA));
    const std::string margin = SPACE(left) + " ";
    const std::string gap = SPACE(kGap);
    const std::string account = account_grouped(form.KONTO_WIE);
    const std::string creditor = PADR(joined(form.NAZWA_WIE, form.ULICA_WIE, form.MIEJSC_WIE), kPartyWidth);
    const std::string payer = PADR(joined(form.NAZWA_PLA, form.ULICA_PLA, form.MIEJSC_PLA), kPartyWidth);
    const std::string title = printed_title(form);
    const std::string amount = amount_text(form.KWOTA);
    // The same place on the order holds the payer's account on a transfer and the amount in words
    // on a deposit.
    const std::string payer_side =
        transfer ? account_boxes(form.KONTO_PLA) : LEFT(UPPER(ALLTRIM(SLOWNIE(form.KWOTA.round(2)))), kPartWidth);

    std::vector<std::string> out;
    auto line = [&](const std::string& text) { out.push_back(margin + text); };
    auto empty = [&] { out.emplace_back(); };
    // One counterfoil row, padded to full width so that what follows the gap starts in the same
    // column. The starts 1, 20, 39, 58, 77 and 96 used below are steps of kSide; a new width
    // changes them all.
    auto side = [&](std::string_view text, int start) { return PADR(part(text, start, kSide), kSide); };
    auto order_part = [&] {
        // The grouped account has 32 characters: the counterfoil takes 19 here and the other 13
        // two rows lower.
        line(PADR(LEFT(account, kSide), kSide) + gap + part(creditor, 1, kPartWidth));
        empty();
        line(PADR(SUBSTR(account, kSide + 1), kSide) + gap + part(creditor, kPartWidth + 1, kPartWidth));
        empty();
        line(side(creditor, 1) + gap + account_boxes(form.KONTO_WIE));
        line(side(creditor, 20));
        line(side(creditor, 39) + SPACE(35) + amount);
        empty();
        line(PADR(amount, kSide) + gap + payer_side);
        // Both branches write two rows, so the payer's row and those below it stay in their
        // printed places whether the title needs one counterfoil row or two. The block is 18 rows
        // high either way.
        if (utf8::length(RTRIM(title)) > static_cast<size_t>(kSide)) {
            line(LEFT(title, kSide));
            line(PADR(SUBSTR(title, kSide + 1), kSide) + gap + part(payer, 1, kPartWidth));
        } else {
            empty();
            line(PADR(title, kSide) + gap + part(payer, 1, kPartWidth));
        }
        empty();
        line(side(payer, 1) + gap + part(payer, kPartWidth + 1, kPartWidth));
        line(side(payer, 20));
        line(side(payer, 39) + gap + part(title, 1, kPartWidth));
        line(side(payer, 58));
        line(side(payer, 77) + gap + part(title, kPartWidth + 1, kPartWidth));
        line(part(payer, 96, kSide));
    };
    for (int i = 0; i < top; ++i) empty();
    order_part();
    for (int i = 0; i < kPartsApart; ++i) empty();
    order_part();
    // Removes the padding and the margins of rows that hold nothing else.
    for (std::string& l : out) l = RTRIM(l);
    return out;
}

std::vector<std::string> form_preview(FormKind kind) {
    return {"", PADC(kind == FormKind::Transfer ? kTransferPreview : kDepositPreview, 80), REPLICATE("=", 80)};
}

std::vector<std::string> postal_order_lines(const PostalOrder& o) {
    constexpr int w = 42;
    auto cut = [](std::string_view text) { return PADR(LEFT(text, w), w); };
    auto centred = [](std::string_view text, char32_t fill = U' ') { return PADC(LEFT(ALLTRIM(text), w), w, fill); };
    // The amount in words is printed from its first 80 characters, 40 to a row. Padding keeps the
    // second row full when the words are short.
    std::string words = ALLTRIM(SLOWNIE(o.amount.round(2)));
    // Both halves of the words are 40 wide, so the frame of "=" stays even.
    if (utf8::length(words) < 144) words = PADR(words, 84);
    const std::string rule = REPLICATE("-", w);
    // Each entry must be exactly 42 characters wide, or the frames of the three parts go out of
    // line. A label of 12 plus 28 characters of the name makes 40; the name from its 29th
    // character on goes centred to the next row.
    const std::vector<std::string> common = {
        cut("ZŁOTYCH: " + TRANSFORM(o.amount.round(2), " 999 999 999 999.99")),
        PADC(SUBSTR(words, 1, 40), w, U'='),
        PADC(SUBSTR(words, 41, 40), w, U'='),
        cut("WPŁACAJĄCY: " + LEFT(ALLTRIM(o.payer1), 28)),
        centred(SUBSTR(ALLTRIM(o.payer1), 29)),
        centred(o.payer2),
        centred(o.payer3),
        cut("NA RACHUNEK:" + LEFT(ALLTRIM(o.creditor1), 28)),
        centred(SUBSTR(ALLTRIM(o.creditor1), 29)),
        centred(o.creditor2),
        centred(o.creditor3),
        rule,
        cut("Bank :" + ALLTRIM(o.bank)),
        cut("Konto:" + ALLTRIM(o.account)),
        centred(o.title),
        rule,
        "|" + SPACE(22) + "| |" + SPACE(15) + "|",
        "+" + REPLICATE("-", 22) + "+ +" + REPLICATE("-", 15) + "+",
        PADR("stempel,data i podpis", 24) + " " + PADR("pobrana opłata", 17),
    };
    const std::string titles[3] = {" Odcinek dla poczty ", " Odcinek dla posiadacza r-ku ",
                                   " Potwierdzenie dla wplacającego "};
    std::vector<std::string> out;
    out.push_back("|" + PADC(titles[0], w, U'=') + "|" + PADC(titles[1], w, U'=') + "|" + PADC(titles[2], w, U'=') +
                  "|");
    // A row is 1 + 3 * 43 = 130 characters wide, about 7.6 inches at 17 characters an inch.
    for (const std::string& c : common) out.push_back("|" + c + "|" + c + "|" + c + "|");
    return out;
}

std::string postal_order_text(const PostalOrder& order, std::string_view cpi17, std::string_view lpi6,
                              std::string_view line_end) {
    std::string text = std::string(cpi17) + std::string(lpi6);
    for (const std::string& l : postal_order_lines(order)) text += l + std::string(line_end);
    return text;
}

}  // namespace tvx::books
