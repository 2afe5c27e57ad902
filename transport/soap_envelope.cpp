/*
 * Collects a request in separate pieces and joins them only in Assemble, so the message does not
 * follow later steps until it is assembled again. A request runs from Reset through BeginEnvelope,
 * BeginBody, the elements, EndBody and EndEnvelope to Assemble. Neither this order nor the nesting
 * of tags is checked; the caller must keep both.
 */
#include "transport/soap_envelope.h"

#include <new>
#include <stdexcept>

#include "wire/service_constants.h"

namespace harvo {
namespace {

// Runs one building step; running out of memory fails the step instead of the
// call.
template <typename Step>
Status Guarded(Step&& step) {
    // Body steps append bit by bit, so a failed one can leave half a tag in m_body; after Fail the
    // request has to be started afresh.
    try {
        step();
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::Fail;
    } catch (const std::length_error&) {
        return Status::Fail;
    }
}

// Presence counts, not length: an empty prefix that is given would still write its colon.
bool HasText(const SoapEnvelope::OptionalText& text) {
    return text.has_value();
}

} // namespace

// Clears the assembled message too. Assemble straight after this gives an empty text, which
// WebServiceBase posts as its probe.
Status SoapEnvelope::Reset() {
    m_prolog.clear();
    m_closing.clear();
    m_header.clear();
    m_body.clear();
    m_message.clear();
    return Status::Ok;
}

Status SoapEnvelope::BeginEnvelope(OptionalText encoding) {
    return Guarded([&] {
        std::string prolog = "<?xml version=\"1.0\" encoding=\"";
        // The name only goes into the declaration; no text is converted to that charset here.
        prolog += HasText(encoding) ? *encoding : wire::kRequestCharset;
        prolog += "\" ?>";
        prolog += "<soap:Envelope xmlns:soap=\"";
        prolog += wire::kSoapEnvelopeNamespace;
        prolog += "\" xmlns:xsi=\"";
        prolog += wire::kXsiNamespace;
        prolog += "\" xmlns:xsd=\"";
        prolog += wire::kXsdNamespace;
        prolog += "\" soap:encodingStyle=\"";
        prolog += wire::kSoapEncodingNamespace;
        prolog += "\" xmlns:soap-enc=\"";
        prolog += wire::kSoapEncodingNamespace;
        prolog += "\">";
        m_prolog = std::move(prolog);
    });
}

Status SoapEnvelope::EndEnvelope() {
    return Guarded([&] { m_closing = "</soap:Envelope>"; });
}

Status SoapEnvelope::BeginBody() {
    // Assigns instead of appending, so it drops elements written before it.
    return Guarded([&] { m_body = "<soap:Body>"; });
}

Status SoapEnvelope::EndBody() {
    return Guarded([&] { m_body += "</soap:Body>"; });
}

// Name op, namespace urn:x and prefix p write p:op xmlns:p="urn:x" between the angle brackets;
// without the prefix it is op xmlns="urn:x".
Status SoapEnvelope::BodyStartElement(std::string_view name, OptionalText namespaceName,
                                      OptionalText prefix) {
    return Guarded([&] {
        m_body += '<';
        if (HasText(prefix)) {
            m_body += *prefix;
            m_body += ':';
        }
        m_body += name;
        if (HasText(namespaceName)) {
            m_body += " xmlns";
            if (HasText(prefix)) {
                m_body += ':';
                m_body += *prefix;
            }
            m_body += "=\"";
            m_body += *namespaceName;
            m_body += '"';
        }
        m_body += '>';
    });
}

// Needs the same name and prefix as the start tag; no stack of open elements is kept.
Status SoapEnvelope::BodyEndElement(std::string_view name, OptionalText prefix) {
    return Guarded([&] {
        m_body += "</";
        if (HasText(prefix)) {
            m_body += *prefix;
            m_body += ':';
        }
        m_body += name;
        m_body += '>';
    });
}

Status SoapEnvelope::BodyText(OptionalText text) {
    if (!HasText(text)) {
        return Status::Ok;
    }
    return Guarded([&] { m_body += *text; });
}

Status SoapEnvelope::BodyElement(std::string_view name, OptionalText namespaceName,
                                 OptionalText prefix, OptionalText text) {
    // Stops at the first step that fails, and what was appended until then stays in the body.
    if (BodyStartElement(name, namespaceName, prefix) != Status::Ok) {
        return Status::Fail;
    }
    if (BodyText(text) != Status::Ok) {
        return Status::Fail;
    }
    return BodyEndElement(name);
}

Status SoapEnvelope::Assemble() {
    return Guarded([&] {
        std::string message;
        // Reserving the sum of the lengths lets the joining get by with one allocation.
        message.reserve(m_prolog.size() + m_header.size() + m_body.size() + m_closing.size());
        message += m_prolog;
        message += m_header;
        message += m_body;
        message += m_closing;
        // Replaced only once complete: after a failure GetMessage still gives the previous
        // message. The pieces are copied, so they remain for another Assemble.
        m_message = std::move(message);
    });
}

} // namespace harvo
