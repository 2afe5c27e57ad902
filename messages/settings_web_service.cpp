#include "messages/settings_web_service.h"

#include <memory>

#include "messages/answer_reading.h"
#include "messages/request_body_writer.h"
#include "messages/service_header.h"
#include "shell/document/harvo_doc.h"
#include "transport/xml_values.h"

namespace harvo {

const MessageDefinition SettingsWebService::kDefinition{
    wire::FindServiceFunction(wire::kFunctionSettings),
    "\\Harvo_XML\\Log\\SettingsRequest.xml",
    "\\Harvo_XML\\Log\\SettingsResponse.xml",
    "SettingsWebService.Error retrieving data from ws response",
};

SettingsWebService::SettingsWebService(CHarvoDoc& doc, IDialogHost& host,
                                       const ServiceConfig& config)
    : ServiceMessage(kDefinition, doc, host, config) {}

std::string SettingsWebService::ComposeRequestBody() const {
    return BuildSettingsRequest(doc(), config().namespaceBase);
}

void SettingsWebService::ReadResponse(const XmlCursor& answerRoot) {
    ReadSettingsAnswer(doc(), answerRoot);
}

std::string BuildSettingsRequest(const CHarvoDoc& doc, std::string_view namespaceBase) {
    RequestBodyWriter body(namespaceBase, SettingsWebService::kDefinition.function->requestRoot);
    body.TextElement("PlantCode", SentPlantCode(doc));
    body.TextElement("PDACode", SentDeviceCode(doc), RequestBodyWriter::LineEnd::LineFeed);
    return body.Finish();
}

void ReadSettingsAnswer(CHarvoDoc& doc, const XmlCursor& answerRoot) {
    const MessageDefinition& definition = SettingsWebService::kDefinition;
    ReadGuarded(doc, definition.readErrorText, [&] {
        const XmlCursor& root = answerRoot;
        std::unique_ptr<Settings> created;
        Settings* settings = doc.settings.get();
        if (settings == nullptr) {
            created = std::make_unique<Settings>();
            settings = created.get();
        }

        const XmlCursor element = FindChildElement(root, "Settings");
        // The area switch is a 16-bit value at the server; larger numbers keep
        // their low 16 bits, as they always have on the device.
        settings->USLA = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(AttributeNumber(element, "USLA", 0)));
        settings->SRID = AttributeInt64(element, "SRID");
        settings->AREA = DecodedAttribute(element, "AREA");
        settings->MDID = AttributeInt64(element, "MDID");
        doc.mobileDeviceId = settings->MDID;

        const XmlCursor plantElement = FindChildElement(root, "Plant");
        if (!settings->Plant) {
            settings->Plant = std::make_unique<Plant>();
        }
        Plant& plant = *settings->Plant;
        plant.PID = AttributeInt64(plantElement, "PID");
        plant.PN = DecodedAttribute(plantElement, "PN");
        plant.C = DecodedAttribute(plantElement, "C");
        plant.ST = DecodedAttribute(plantElement, "ST");
        plant.S = DecodedAttribute(plantElement, "S");
        plant.ZIP = DecodedAttribute(plantElement, "ZIP");

        settings->Stockrooms.clear();
        ForEachChildElement(FindChildElement(root, "Stockrooms"), [&](const XmlCursor& child) {
            Stockroom stockroom;
            stockroom.SRIDS = AttributeInt64(child, "SRIDS");
            stockroom.SRC = DecodedAttribute(child, "SRC");
            stockroom.PDD = DecodedAttribute(child, "PDD");
            stockroom.PLPA = AttributeNumber(child, "PLPA", 0);
            settings->Stockrooms.push_back(std::move(stockroom));
        });

        settings->StockRoomAreas.clear();
        ForEachChildElement(FindChildElement(root, "StockRoomAreas"), [&](const XmlCursor& child) {
            StockRoomArea area;
            area.SRIDS = AttributeInt64(child, "SRIDS");
            area.SRC = DecodedAttribute(child, "SRC");
            area.ARCD = DecodedAttribute(child, "ARCD");
            settings->StockRoomAreas.push_back(std::move(area));
        });

        if (created) {
            doc.settings = std::move(created);
        }
    });
}

} // namespace harvo
