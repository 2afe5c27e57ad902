"""zeep as a client of harvo-server.

    python3 zeep_client.py client WSDL_URL HEADER_FILE BODY_FILE

calls processRequest from the WSDL and writes the returnValue to standard
output.
"""
import sys

import zeep


def main():
    mode, wsdl, header_file, body_file = sys.argv[1:5]
    if mode != "client":
        sys.exit("zeep has no server here; the only mode is client")
    with open(header_file, encoding="utf-8") as header, open(body_file, encoding="utf-8") as body:
        value = zeep.Client(wsdl).service.processRequest(header.read(), body.read())
    sys.stdout.buffer.write(value.encode("utf-8"))


if __name__ == "__main__":
    main()
