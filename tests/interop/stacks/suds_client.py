"""suds as a client of harvo-server.

    python3 suds_client.py client WSDL_URL HEADER_FILE BODY_FILE

calls processRequest from the WSDL and writes the returnValue to standard
output.
"""
import sys

from suds.client import Client


def main():
    mode, wsdl, header_file, body_file = sys.argv[1:5]
    if mode != "client":
        sys.exit("suds has no server here; the only mode is client")
    with open(header_file, encoding="utf-8") as header, open(body_file, encoding="utf-8") as body:
        # No WSDL cache: every run reads the WSDL of the server under test.
        client = Client(wsdl, cache=None)
        value = client.service.processRequest(header.read(), body.read())
    sys.stdout.buffer.write(str(value).encode("utf-8"))


if __name__ == "__main__":
    main()
