<?php
// PHP's SoapClient against harvo-server and its SoapServer serving the answers.
//
//   php php_soap.php client WSDL_URL HEADER_FILE BODY_FILE
//     calls processRequest from the WSDL and writes the returnValue to
//     standard output.
//   php php_soap.php server WSDL_URL
//     serves processRequest on 127.0.0.1 and a free port (printed as
//     "PORT n"), answering each call with the returnValue that harvo-server
//     gives for it, fetched with SoapClient.

ini_set('soap.wsdl_cache_enabled', '0');
[$script, $mode, $wsdl] = $argv;

function client(string $wsdl): SoapClient {
    return new SoapClient($wsdl, ['cache_wsdl' => WSDL_CACHE_NONE, 'trace' => false,
                                  'exceptions' => true]);
}

if ($mode === 'client') {
    $value = client($wsdl)->processRequest(file_get_contents($argv[3]),
                                           file_get_contents($argv[4]));
    fwrite(STDOUT, $value);
    exit(0);
}

class Service {
    public function __construct(private SoapClient $client) {}

    public function processRequest(string $header, string $body): string {
        return $this->client->processRequest($header, $body);
    }
}

$listener = stream_socket_server('tcp://127.0.0.1:0', $errno, $error);
if ($listener === false) {
    fwrite(STDERR, "cannot listen: $error\n");
    exit(1);
}
$name = stream_socket_get_name($listener, false);
fwrite(STDOUT, 'PORT ' . substr($name, strrpos($name, ':') + 1) . "\n");
fflush(STDOUT);

// A plain HTTP/1.0 loop around SoapServer::handle: one request per
// connection, the answer written with its length.
$local = tempnam(sys_get_temp_dir(), 'harvo-wsdl');
file_put_contents($local, file_get_contents($wsdl));
$server = new SoapServer($local, ['cache_wsdl' => WSDL_CACHE_NONE]);
$server->setObject(new Service(client($wsdl)));
while ($connection = stream_socket_accept($listener, -1)) {
    $head = '';
    while (!str_contains($head, "\r\n\r\n") && ($line = fgets($connection)) !== false) {
        $head .= $line;
    }
    $length = preg_match('/^Content-Length:\s*(\d+)/mi', $head, $m) ? (int)$m[1] : 0;
    $request = '';
    while (strlen($request) < $length && !feof($connection)) {
        $request .= fread($connection, $length - strlen($request));
    }
    // SoapServer reads standard input for an empty request, so the
    // handheld's empty probe is answered here, with an empty answer.
    $answer = '';
    if ($request !== '') {
        ob_start();
        $server->handle($request);
        $answer = ob_get_clean();
    }
    $status = str_contains($answer, ':Fault>') ? '500 Internal Server Error' : '200 OK';
    fwrite($connection, "HTTP/1.0 $status\r\nContent-Type: text/xml; charset=utf-8\r\n" .
                        'Content-Length: ' . strlen($answer) . "\r\nConnection: close\r\n\r\n" .
                        $answer);
    fclose($connection);
}
