/*
 * Asks two outside services about a taxpayer and reduces each answer to 1, 0 or an Error. The
 * portal check sends three HTTP requests in a fixed order on one client; each of the last two
 * sends back the page state read from the answer before it, and the last answer is JSON holding
 * HTML from which one span's text is read. The VIES check is a single SOAP call whose fields are
 * rewritten as JSON. On success too, the readable result goes into the shared last-error text, so
 * a caller must read it before another call replaces it.
 */
#include "onlinelib/vat_checks.h"

#include "onlinelib/frame.h"
#include "onlinelib/http.h"
#include "onlinelib/nip.h"
#include "onlinelib/soap.h"

#include <curl/curl.h>
#include <libxml/HTMLparser.h>
#include <nlohmann/json.hpp>

namespace tvx::online {

namespace {

// An empty text passes length 0, which makes curl measure the C string itself and still gives an
// empty result. A failed escape also becomes an empty string.
std::string url_encode(const std::string& text) {
    char* e = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string out = e != nullptr ? e : "";
    curl_free(e);
    return out;
}

// Names and values are escaped separately, so a "&" or "=" inside them cannot split a field:
// {"b-6", "NIP"}, {"b-7", "12"} gives "b-6=NIP&b-7=12".
std::string form(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += url_encode(name) + "=" + url_encode(value);
    }
    return out;
}

// The portal's page state travels in two headers of every answer.
struct PageState {
    std::string last, source;
    static PageState of(const HttpResponse& r) { return {r.header("Fast-Ver-Last"), r.header("Fast-Ver-Source")}; }
};

// Status 0 means that no HTTP answer came, so the client's own error text is used. Both failures
// carry code 4, the code that portal_vat_status documents for a failure.
Result<HttpResponse> exchange(HttpClient& client, HttpRequest r) {
    HttpResponse answer = client.send(r);
    if (answer.status == 0) return Error(4, answer.error);
    if (answer.status != 200) return Error(4, "portal odpowiedział kodem HTTP " + std::to_string(answer.status));
    return answer;
}

HttpRequest form_post(const std::string& address, const std::vector<std::pair<std::string, std::string>>& fields) {
    HttpRequest r;
    r.address = address;
    r.method = "POST";
    r.content_type = "application/x-www-form-urlencoded";
    r.body = form(fields);
    return r;
}

// Removes the marks anywhere, not only at the start, because one between two JSON tokens would
// make the parse fail.
std::string without_byte_order_marks(std::string text) {
    for (size_t at; (at = text.find("\xEF\xBB\xBF")) != std::string::npos;) text.erase(at, 3);
    return text;
}

// The text of the first span whose id is "caption2_b-3", in document order.
std::optional<std::string> caption(const std::string& html) {
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    if (doc == nullptr) return std::nullopt;
    std::optional<std::string> found;
    // A std::function, so that the lambda can call itself. Siblings are taken by the loop and
    // children by recursion, each node before its children, which gives document order; once
    // `found` is set, the loops of all outer levels end too.
    std::function<void(xmlNode*)> walk = [&](xmlNode* n) {
        for (; n != nullptr && !found; n = n->next) {
            if (n->type == XML_ELEMENT_NODE && xmlStrcasecmp(n->name, BAD_CAST "span") == 0) {
                // xmlGetProp returns a copy that must be freed, so the comparison is made first
                // and its result kept.
                xmlChar* id = xmlGetProp(n, BAD_CAST "id");
                const bool match = id != nullptr && xmlStrcmp(id, BAD_CAST "caption2_b-3") == 0;
                xmlFree(id);
                if (match) {
                    found = node_text(n);
                    return;
                }
            }
            walk(n->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    return found;
}

}  // namespace

Result<int32_t> portal_vat_status(const std::string& nip) {
    std::string digits;
    // Separators and letters are dropped before the length is tested: "123-456-78-90" counts as 10
    // digits.
    for (char c : nip)
        if (c >= '0' && c <= '9') digits.push_back(c);
    if (digits.size() != 10) return Error(2, "Nieprawidłowy nr NIP (niewłaściwy format)");
    if (check_nip(digits) != NipCheck::Valid) return Error(3, "Nieprawidłowy nr NIP (niewłaściwa suma kontrolna)");
    // Clears what an earlier call left, so that a return of 0 with an empty text means that no
    // sentence was found.
    set_last_error("");

    std::string base = state().services.vat_portal;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // One client for the three requests, so the portal's cookies go along.
    HttpClient client(state().services);
    HttpRequest start;
    start.address = base + "/_/";
    const HttpResponse first = TRY(exchange(client, start));
    PageState page = PageState::of(first);
    const HttpResponse second = TRY(exchange(
        client,
        form_post(base + "/_/ExecuteAction",
                  {{"ACTION__", "1005"}, {"FAST_VERLAST__", page.last}, {"FAST_VERLAST_SOURCE__", page.source}})));
    // The second answer brings a new page state, and the third request must carry that one, not
    // the first.
    page = PageState::of(second);
    const HttpResponse third =
        TRY(exchange(client, form_post(base + "/_/EventOccurred", {{"b-6", "NIP"},
                                                                   {"b-7", digits},
                                                                   {"DOC_MODAL_ID__", "0"},
                                                                   {"EVENT__", "b-8"},
                                                                   {"FAST_VERLAST__", page.last},
                                                                   {"FAST_VERLAST_SOURCE__", page.source}})));

    // With exceptions off, unreadable JSON comes back as a discarded value, which fails the
    // is_object test below.
    const nlohmann::json answer = nlohmann::json::parse(without_byte_order_marks(third.body), nullptr, false);
    if (!answer.is_object() || !answer.contains("html") || !answer["html"].is_string())
        return Error(4, "nieczytelna odpowiedź portalu");
    const std::optional<std::string> sentence = caption(answer["html"].get<std::string>());
    if (!sentence) return 0;
    set_last_error(*sentence);
    // A prefix test: text after the phrase still counts as active, while anything before it gives
    // 0.
    return sentence->rfind(kActiveVatPayer, 0) == 0 ? 1 : 0;
}

Result<int32_t> vies_check(const std::string& country_code, const std::string& vat_number) {
    auto answer = soap_call(
        state().services.vies, "",
        soap_envelope(kViesNamespace, "checkVat", {{"countryCode", country_code}, {"vatNumber", vat_number}}));
    // The code of the SOAP failure is replaced by 3, the one failure code of this function; only
    // its message is kept.
    if (!answer) return Error(3, answer.error().message);
    if (answer->response == nullptr ||
        std::string_view(reinterpret_cast<const char*>(answer->response->name)) != "checkVatResponse")
        return Error(3, "brak odpowiedzi usługi VIES");
    const std::string valid = answer->field("valid");
    // The answer's date ("2024-03-05" with or without a zone) at midnight.
    std::string date = answer->field("requestDate").substr(0, 10);
    // "2024-03-05+01:00" was cut to "2024-03-05" and becomes "2024-03-05 00:00:00.000"; a shorter
    // or missing date stays as it came.
    if (date.size() == 10) date += " 00:00:00.000";
    // The ordered type keeps the keys in the order of insertion; the plain one would sort them.
    nlohmann::ordered_json out;
    out["countryCode"] = answer->field("countryCode");
    out["vatNumber"] = answer->field("vatNumber");
    out["requestDate"] = date;
    // An XML Schema boolean may be written "true" or "1"; anything else, a missing field included,
    // counts as not valid.
    out["valid"] = valid == "true" || valid == "1";
    out["name"] = answer->field("name");
    out["address"] = answer->field("address");
    // Bytes that are not UTF-8 are replaced, as the default handler would throw here.
    set_last_error(out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    return out["valid"].get<bool>() ? 1 : 0;
}

}  // namespace tvx::online
