// The document service's account as this installation keeps it: the
// program identifier of "saldeo.ini" (data folder, [Saldeo] ProgID), the
// user name and test flag of the user's file "ss_" + identifier + ".ini"
// ([Saldeo] User, Test), and the API key in the user's secret store.
#pragma once

#include "base/result.h"

#include <filesystem>
#include <string>

namespace tvx::online {

struct DocumentServiceAccount {
    std::string program_id;
    std::string key;
    std::string user;
    bool test = false;
};

// What the data folder and the user's files hold; an API key an older
// installation left in the user's file ("Key") moves to the secret store.
DocumentServiceAccount read_document_service(const std::filesystem::path& data_folder);

// Writes the user name and test flag to the user's file (its folder made
// when missing) and the key to the secret store.  Needs a program id.
Status save_document_service(const DocumentServiceAccount& account);

}  // namespace tvx::online
