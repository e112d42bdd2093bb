/*
 * Checks an XML signature with libxmlsec1 against a certificate the caller names. The text is
 * parsed, its Id attributes are registered, and the first Signature element found is verified with
 * that certificate's key alone.
 */
#include "onlinelib/tests/xmlsec_check.h"

#include "onlinelib/tests/pki.h"

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <functional>

namespace tvx::online::testing {

bool xmlsec_verifies(const std::string& signed_xml, const X509* signer) {
    // A static initialiser runs once, even with several threads, so the libraries are set up on
    // the first call and the outcome is remembered.
    static const bool ready = [] {
        const bool ok = xmlSecInit() == 0 && xmlSecCryptoAppInit(nullptr) == 0 && xmlSecCryptoInit() == 0;
        // A signature that fails to verify is an expected answer here.
        xmlSecErrorsSetCallback([](const char*, int, const char*, const char*, const char*, int, const char*) {});
        return ok;
    }();
    if (!ready) return false;
    xmlDocPtr doc = xmlReadMemory(signed_xml.data(), static_cast<int>(signed_xml.size()), nullptr, nullptr, 0);
    if (doc == nullptr) return false;
    // Without a DTD libxml2 does not take "Id" for an identifier, and references of the form
    // "#..." would find nothing.
    std::function<void(xmlNodePtr)> ids = [&](xmlNodePtr n) {
        for (; n != nullptr; n = n->next) {
            if (n->type != XML_ELEMENT_NODE) continue;
            if (xmlAttrPtr a = xmlHasProp(n, BAD_CAST "Id")) {
                xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
                xmlAddID(nullptr, doc, v, a);
                xmlFree(v);
            }
            ids(n->children);
        }
    };
    ids(xmlDocGetRootElement(doc));
    xmlNodePtr node = xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
    const std::string cert_pem = pem(signer);
    xmlSecKeyPtr key =
        xmlSecCryptoAppKeyLoadMemory(reinterpret_cast<const xmlSecByte*>(cert_pem.data()), cert_pem.size(),
                                     xmlSecKeyDataFormatCertPem, nullptr, nullptr, nullptr);
    xmlSecDSigCtxPtr ctx = xmlSecDSigCtxCreate(nullptr);
    // The context takes over the key and frees it in xmlSecDSigCtxDestroy.
    ctx->signKey = key;
    // A return of 0 only means that the check ran; status tells whether the signature held.
    const bool ok = node != nullptr && xmlSecDSigCtxVerify(ctx, node) == 0 && ctx->status == xmlSecDSigStatusSucceeded;
    xmlSecDSigCtxDestroy(ctx);
    xmlFreeDoc(doc);
    return ok;
}

}  // namespace tvx::online::testing
