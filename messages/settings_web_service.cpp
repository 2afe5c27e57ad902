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
    const XmlCursor& root = answerRoot;
    Settings read;
    const XmlCursor element = RequiredElement(root, "Settings");
    // The area switch is a 16-bit value at the server; larger numbers keep
    // their low 16 bits, as they always have on the device.
    read.USLA =
        static_cast<std::int16_t>(static_cast<std::uint16_t>(AttributeNumber(element, "USLA", 0)));
    // A device without a default stockroom is sent -1 or nothing.
    read.SRID = OptionalAttributeNumber(element, "SRID", kIdOrNoneRange, -1);
    read.AREA = DecodedAttribute(element, "AREA");
    read.MDID = RequiredAttributeNumber(element, "MDID", kIdRange);

    const XmlCursor plantElement = RequiredElement(root, "Plant");
    Plant plant;
    plant.PID = RequiredAttributeNumber(plantElement, "PID", kIdRange);
    plant.PN = DecodedAttribute(plantElement, "PN");
    plant.C = DecodedAttribute(plantElement, "C");
    plant.ST = DecodedAttribute(plantElement, "ST");
    plant.S = DecodedAttribute(plantElement, "S");
    plant.ZIP = DecodedAttribute(plantElement, "ZIP");

    // A plant may have no stockroom yet, but the answer always says so.
    ForEachChildElement(RequiredElement(root, "Stockrooms"), [&](const XmlCursor& child) {
        Stockroom stockroom;
        stockroom.SRIDS = RequiredAttributeNumber(child, "SRIDS", kIdRange);
        stockroom.SRC = DecodedAttribute(child, "SRC");
        // The stockroom list shows this text.
        stockroom.PDD = RequiredAttributeText(child, "PDD", TextRule::NotEmpty);
        stockroom.PLPA = AttributeNumber(child, "PLPA", 0);
        read.Stockrooms.push_back(std::move(stockroom));
    });

    ForEachChildElement(RequiredElement(root, "StockRoomAreas"), [&](const XmlCursor& child) {
        StockRoomArea area;
        area.SRIDS = RequiredAttributeNumber(child, "SRIDS", kIdRange);
        area.SRC = DecodedAttribute(child, "SRC");
        // Shown in the area list and sent as the pick list's AreaCode.
        area.ARCD = RequiredAttributeText(child, "ARCD", TextRule::NotEmpty);
        read.StockRoomAreas.push_back(std::move(area));
    });

    // The answer is whole: the records are refilled in place, so what points
    // into them stays valid.
    if (!doc.settings) {
        doc.settings = std::make_unique<Settings>();
    }
    Settings& settings = *doc.settings;
    settings.USLA = read.USLA;
    settings.SRID = read.SRID;
    settings.AREA = std::move(read.AREA);
    settings.MDID = read.MDID;
    if (!settings.Plant) {
        settings.Plant = std::make_unique<Plant>();
    }
    *settings.Plant = std::move(plant);
    settings.Stockrooms = std::move(read.Stockrooms);
    settings.StockRoomAreas = std::move(read.StockRoomAreas);
    doc.mobileDeviceId = settings.MDID;
}

} // namespace harvo
