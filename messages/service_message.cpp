/*
 * Answers the base class's questions about a message from its definition, leaving only the body to
 * the concrete class through ComposeRequestBody. Header, function code, answer root and log path
 * thus follow from one table entry.
 */
#include "messages/service_message.h"

#include "messages/service_header.h"
#include "storage/file_helpers.h"
#include "wire/service_constants.h"

namespace harvo {

ServiceMessage::ServiceMessage(const MessageDefinition& definition, CHarvoDoc& doc,
                               IDialogHost& host, const ServiceConfig& config)
    : WebServiceBase(doc, host, config), m_definition(definition), m_config(config) {}

std::string ServiceMessage::FunctionCode() {
    return std::string(m_definition.function->functionCode);
}

std::string ServiceMessage::BuildServiceHeader() {
    return BuildServiceHeaderText(doc(), m_config.namespaceBase, *m_definition.function);
}

// The body is logged before it is returned, so the request log holds the same text the caller
// receives.
std::string ServiceMessage::BuildRequestBody() {
    std::string body = ComposeRequestBody();
    WriteTextFile(m_definition.requestLog, body, Durability::Diagnostic);
    return body;
}

std::string ServiceMessage::ResponseLogPath() {
    return std::string(m_definition.responseLog);
}

std::string ServiceMessage::AnswerRootName() {
    return std::string(m_definition.function->answerRoot);
}

// Judged by the function's transaction type alone, whatever the body holds.
bool ServiceMessage::ChangesNothing() {
    return m_definition.function->transactionType == wire::kTransactionRetrieve;
}

} // namespace harvo
