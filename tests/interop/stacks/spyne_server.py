"""spyne as a server of harvo-server's answers.

    python3 spyne_server.py server WSDL_URL

serves processRequest on 127.0.0.1 and a free port (printed as "PORT n"),
answering each call with the returnValue that harvo-server gives for it.
spyne's own client speaks only to spyne services, so the answers are fetched
with suds, from harvo-server's WSDL.
"""
import logging
import sys
from wsgiref.simple_server import WSGIRequestHandler, make_server

from spyne import Application, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication
from suds.client import Client


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def main():
    mode, wsdl = sys.argv[1:3]
    if mode != "server":
        sys.exit("spyne has no client here; the only mode is server")
    harvo = Client(wsdl, cache=None)

    class ZEVGenericWebService(ServiceBase):
        @rpc(Unicode, Unicode, _returns=Unicode, _out_variable_name="returnValue",
             _body_style="wrapped")
        def processRequest(ctx, String_1, String_2):  # noqa: N802, N803 (the WSDL's names)
            return str(harvo.service.processRequest(String_1, String_2))

    application = Application([ZEVGenericWebService], tns="urn:ZEV",
                              in_protocol=Soap11(), out_protocol=Soap11())
    logging.disable(logging.CRITICAL)
    server = make_server("127.0.0.1", 0, WsgiApplication(application),
                         handler_class=QuietHandler)
    sys.stdout.write("PORT %d\n" % server.server_port)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
