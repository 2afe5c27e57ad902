// node-soap as a client of harvo-server and as a server of its answers.
//
//   node node_soap.js client WSDL_URL HEADER_FILE BODY_FILE
//     calls processRequest and writes the returnValue to standard output.
//   node node_soap.js server WSDL_URL
//     serves processRequest on 127.0.0.1 and a free port (printed as
//     "PORT n"), answering each call with the returnValue that harvo-server
//     gives for it, fetched with node-soap's client.
'use strict';

const fs = require('fs');
const http = require('http');
const soap = require('soap');

function call(client, header, body) {
  return new Promise((resolve, reject) => {
    client.processRequest({ String_1: header, String_2: body }, (error, result) => {
      if (error) {
        reject(error);
      } else {
        resolve(result.returnValue);
      }
    });
  });
}

async function main() {
  const [mode, wsdlUrl, headerFile, bodyFile] = process.argv.slice(2);
  const client = await soap.createClientAsync(wsdlUrl);
  if (mode === 'client') {
    const value = await call(client, fs.readFileSync(headerFile, 'utf8'),
                             fs.readFileSync(bodyFile, 'utf8'));
    process.stdout.write(value);
    return;
  }
  const wsdl = await new Promise((resolve, reject) => {
    http.get(wsdlUrl, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve(text));
    }).on('error', reject);
  });
  const service = {
    ZEVGenericWebService: {
      ZEVGenericWebServiceIFPort: {
        processRequest: async (args) => ({
          returnValue: await call(client, args.String_1, args.String_2),
        }),
      },
    },
  };
  const server = http.createServer();
  server.listen(0, '127.0.0.1', () => {
    const soapServer =
        soap.listen(server, '/zevgenericwebservice/ZEVGenericWebService', service, wsdl);
    // The handheld sends the bare operation name as its SOAPAction; node-soap
    // matches actions literally against the WSDL's absolute one, so it is
    // left to find the operation by the Body's element instead.
    soapServer.authorizeConnection = (request) => {
      if (request.headers.soapaction === '"processRequest"') {
        delete request.headers.soapaction;
      }
      return true;
    };
    process.stdout.write('PORT ' + server.address().port + '\n');
  });
}

main().catch((error) => {
  process.stderr.write(String(error && error.stack || error) + '\n');
  process.exit(1);
});
