#!/usr/bin/perl
# SOAP::Lite as a client of harvo-server and as a server of its answers.
#
#   perl soap_lite.pl client WSDL_URL HEADER_FILE BODY_FILE
#     calls processRequest from the WSDL and writes the returnValue to
#     standard output.
#   perl soap_lite.pl server WSDL_URL
#     serves processRequest on 127.0.0.1 and a free port (printed as
#     "PORT n"), answering each call with the returnValue that harvo-server
#     gives for it, fetched with SOAP::Lite's client.
use strict;
use warnings;
use utf8;
use SOAP::Lite;
use SOAP::Transport::HTTP;

my ($mode, $wsdl, $header_file, $body_file) = @ARGV;

sub slurp {
    my ($file) = @_;
    open(my $in, '<:encoding(UTF-8)', $file) or die "cannot read $file: $!";
    local $/;
    return scalar <$in>;
}

sub call_service {
    my ($header, $body) = @_;
    my $service = SOAP::Lite->service($wsdl);
    return $service->processRequest($header, $body);
}

if ($mode eq 'client') {
    my $value = call_service(slurp($header_file), slurp($body_file));
    binmode(STDOUT, ':encoding(UTF-8)');
    print $value;
    exit 0;
}

package ZEV;

sub processRequest {
    my ($class, $header, $body) = @_;
    return SOAP::Data->name('returnValue')->type('string')
        ->value(main::call_service($header, $body));
}

package main;

my $daemon = SOAP::Transport::HTTP::Daemon->new(LocalAddr => '127.0.0.1', LocalPort => 0,
                                                Reuse => 1)
    ->dispatch_to('ZEV')
    ->dispatch_with({'urn:ZEV' => 'ZEV'})
    # The handheld sends the bare operation name as its SOAPAction, not the
    # "uri#method" form SOAP::Lite asks for by default.
    ->on_action(sub { return; });
$| = 1;
print 'PORT ', $daemon->sockport, "\n";
$daemon->handle;
