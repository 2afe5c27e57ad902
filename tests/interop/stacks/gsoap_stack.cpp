// gSOAP as a client of harvo-server and as a server of its answers, built
// from the small service description zev_service.gsoap by soapcpp2.
//
//   gsoap_stack client SERVICE_URL HEADER_FILE BODY_FILE
//     calls processRequest and writes the returnValue to standard output.
//   gsoap_stack server SERVICE_URL
//     serves processRequest on 127.0.0.1 and a free port (printed as
//     "PORT n"), answering each call with the returnValue that harvo-server
//     gives for it, fetched with gSOAP's client.
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "ZEVGenericWebService.nsmap"
#include "soapH.h"

namespace {

std::string g_service;

std::string ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One call of the service with a context of its own; false on a failure.
bool CallService(const std::string& header, const std::string& body, std::string& value) {
    soap* context = soap_new1(SOAP_C_UTFSTRING);
    const int result = soap_call_ns__processRequest(context, g_service.c_str(),
                                                    "urn:ZEV#processRequest", header, body, value);
    if (result != SOAP_OK) {
        soap_print_fault(context, stderr);
    }
    soap_destroy(context);
    soap_end(context);
    soap_free(context);
    return result == SOAP_OK;
}

} // namespace

int ns__processRequest(soap* context, std::string String_USCORE1, std::string String_USCORE2,
                       std::string& returnValue) {
    if (!CallService(String_USCORE1, String_USCORE2, returnValue)) {
        return soap_receiver_fault(context, "harvo-server did not answer", nullptr);
    }
    return SOAP_OK;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: gsoap_stack client|server SERVICE_URL [HEADER_FILE BODY_FILE]\n";
        return 2;
    }
    const std::string mode = argv[1];
    g_service = argv[2];
    if (mode == "client" && argc == 5) {
        std::string value;
        if (!CallService(ReadFile(argv[3]), ReadFile(argv[4]), value)) {
            return 1;
        }
        std::cout << value;
        return 0;
    }
    soap* context = soap_new1(SOAP_C_UTFSTRING);
    context->bind_flags = SO_REUSEADDR;
    if (!soap_valid_socket(soap_bind(context, "127.0.0.1", 0, 16))) {
        soap_print_fault(context, stderr);
        return 1;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    getsockname(context->master, reinterpret_cast<sockaddr*>(&address), &length);
    std::cout << "PORT " << ntohs(address.sin_port) << std::endl;
    for (;;) {
        if (!soap_valid_socket(soap_accept(context))) {
            soap_print_fault(context, stderr);
            return 1;
        }
        soap_serve(context);
        soap_destroy(context);
        soap_end(context);
    }
}
