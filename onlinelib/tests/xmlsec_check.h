// libxmlsec1 as an independent verifier of the library's signatures.
#pragma once

#include <openssl/x509.h>

#include <string>

namespace tvx::online::testing {

// True when the enveloping signature of `signed_xml` verifies with the
// signer's certificate; the Id attributes are registered first, as a
// verifier of these files does.
bool xmlsec_verifies(const std::string& signed_xml, const X509* signer);

}  // namespace tvx::online::testing
