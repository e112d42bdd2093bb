/*
 * Reads the same bytes as a SOAP answer under a success and an error status, passes six named
 * fields to the receipt check, then checks the raw bytes as a receipt.
 */
#include "onlinelib/tests/answers_fuzz_entry.h"

#include <string_view>

#include "onlinelib/soap.h"
#include "onlinelib/xml_util.h"

namespace tvx::online::fuzz {

void run_one(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (long status : {200L, 500L})
        if (auto answer = read_soap_answer(status, bytes))
            for (const char* name : {"refId", "status", "statusOpis", "upo", "valid", "name"})
                (void)receipt_refusal(answer->field(name));
    (void)receipt_refusal(bytes);
}

}  // namespace tvx::online::fuzz
