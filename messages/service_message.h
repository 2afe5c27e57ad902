#pragma once

#include <string>

#include "messages/message_definition.h"
#include "transport/service_config.h"
#include "transport/web_service_base.h"

namespace harvo {

class CHarvoDoc;
class IDialogHost;

// What every service message does alike on top of the service call: the
// function code, the service header, the request log of each body sent and the
// response log's path, all from the message's definition. A message adds only
// its body and the reading of its answer.
class ServiceMessage : public WebServiceBase {
public:
    ServiceMessage(const MessageDefinition& definition, CHarvoDoc& doc, IDialogHost& host,
                   const ServiceConfig& config);

    const MessageDefinition& definition() const { return m_definition; }

    std::string FunctionCode() override;
    std::string BuildServiceHeader() override;
    // The body of ComposeRequestBody, also written to the request log, so a
    // technician finds the last request of each message on the device. A log
    // that cannot be written does not stop the request.
    std::string BuildRequestBody() override;
    std::string ResponseLogPath() override;
    std::string AnswerRootName() override;
    // The messages whose transaction type is "Retrieve".
    bool ChangesNothing() override;

protected:
    virtual std::string ComposeRequestBody() const = 0;

    const ServiceConfig& config() const { return m_config; }

private:
    const MessageDefinition& m_definition;
    ServiceConfig m_config;
};

} // namespace harvo
