// The bridge's engine over the program's own report engine.
#include "print/graphic_report.h"
#include "report/report.h"

namespace tvx::print {
namespace {

// Adapts report::Report to the bridge's interface of integer codes. Where the report gives a
// Status, result() turns it into 0 or kEngineFailure and keeps the message for last_error(), so a
// caller should read the text right after the failed call.
class BuiltinEngine final : public ReportEngine {
public:
    explicit BuiltinEngine(bool composite) : m_report(std::make_shared<report::Report>(composite)) {}

    // A later success does not clear this text; it means something only after a call that returned
    // an error code.
    std::string last_error() const override { return m_error; }

    int load_from_file(const std::filesystem::path& file) override { return result(m_report->load_from_file(file)); }
    int add_value_text(bool flag, std::string_view name, std::string_view text) override {
        return result(m_report->add_value(name, Value(std::string(text)), flag));
    }
    int add_value_integer(bool flag, std::string_view name, int64_t value) override {
        // Whole numbers are stored as Decimal, so the report gets the same kind of value from this
        // call as from add_value_number.
        return result(m_report->add_value(name, Value(Decimal(static_cast<long long>(value))), flag));
    }
    int add_value_number(bool flag, std::string_view name, const Decimal& value) override {
        return result(m_report->add_value(name, Value(value), flag));
    }
    int add_value_date(bool flag, std::string_view name, int year, int month, int day) override {
        Date d;
        // Year, month and day all zero stand for an empty date and are accepted. Anything else
        // must be a real day: 31 February is refused with kInvalidArgumentType before the report
        // is touched.
        if (year != 0 || month != 0 || day != 0) {
            auto real = Date::from_ymd(year, month, day);
            if (!real) {
                m_error = "Niepoprawna data w wartości " + std::string(name);
                return kInvalidArgumentType;
            }
            d = *real;
        }
        return result(m_report->add_value(name, Value(d), flag));
    }
    int add_value_logical(bool flag, std::string_view name, bool value) override {
        return result(m_report->add_value(name, Value(value), flag));
    }
    int add_dataset(std::string_view name) override {
        m_report->add_dataset(name);
        return 0;
    }
    int row_count(std::string_view dataset) override {
        auto n = m_report->row_count(dataset);
        // An unknown dataset gives an error code, while a known one without rows gives 0.
        if (!n) {
            m_error = "Nieznany zbiór danych wydruku: " + std::string(dataset);
            return kEngineFailure;
        }
        return *n;
    }
    int add_report(ReportEngine& part) override {
        // Joining needs the other engine's inner report, which only another BuiltinEngine has. Any
        // other engine gets kInvalidHandle, and the error text is left as it was.
        auto* p = dynamic_cast<BuiltinEngine*>(&part);
        if (!p) return kInvalidHandle;
        return result(m_report->add_report(p->m_report));
    }
    int set_double_pass(bool on) override {
        m_report->set_double_pass(on);
        return 0;
    }
    int set_title(std::string_view title) override {
        m_report->set_title(std::string(title));
        return 0;
    }
    int prepare() override { return result(m_report->prepare()); }
    int save_pdf(const std::filesystem::path& file) override { return result(m_report->save_pdf(file)); }
    std::filesystem::path template_file() const override { return m_report->template_file(); }

private:
    // The one place where a failed Status becomes a code; the message would be lost if it were not
    // stored here.
    int result(const Status& st) {
        if (st.ok()) return 0;
        m_error = st.error().message;
        return kEngineFailure;
    }

    // Shared, not unique, because add_report hands the pointer of one engine's report to the
    // report of another.
    std::shared_ptr<report::Report> m_report;
    std::string m_error;
};

class BuiltinFactory final : public EngineFactory {
public:
    std::unique_ptr<ReportEngine> create(bool composite) override { return std::make_unique<BuiltinEngine>(composite); }
};

}  // namespace

// The factory holds no state; each create() call makes an engine with a report of its own.
std::unique_ptr<EngineFactory> builtin_engine() { return std::make_unique<BuiltinFactory>(); }

}  // namespace tvx::print
