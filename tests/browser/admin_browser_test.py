#!/usr/bin/python3
"""The supervisor's page in a real browser: headless Chromium driven by
Selenium logs in, uploads a pick list, watches a handheld (driven over SOAP
by the test) move its progress, finds the ledger row, and survives a table of
hostile inputs. Everything stays on loopback.

Run by CTest with HARVO_BINARY_DIR set; needs chromium, chromium-driver and
python3-selenium from Debian.
"""

import html
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ElementTree

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

BINARY_DIR = os.environ.get("HARVO_BINARY_DIR", os.path.join(os.path.dirname(__file__), "..", "..", "build"))
SERVER = os.path.join(BINARY_DIR, "bin", "harvo-server")
SCREENSHOTS = os.path.join(BINARY_DIR, "screenshots")
PASSWORD = "floor-supervisor-7"
NAMESPACE = "http://harvo.org"
DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'

# Hostile texts: each would run script if a page put it out unescaped. They
# set window.__xss, which the tests read afterwards.
PAYLOADS = [
    '<script>window.__xss=1</script>',
    '<img src=x onerror="window.__xss=2">',
    '"><svg onload=window.__xss=3>',
    "'><iframe src=javascript:window.__xss=4>",
]


def csv_field(text):
    return '"' + text.replace('"', '""') + '"'


class Warehouse:
    """harvo-server over a fresh demo warehouse with the page on its own port."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="harvo-browser-")
        self.db = os.path.join(self.folder, "warehouse.db")
        subprocess.run([SERVER, "--db", self.db, "--set-admin-password"],
                       input=(PASSWORD + "\n" + PASSWORD + "\n").encode(), check=True,
                       stdout=subprocess.DEVNULL)
        self.log = open(os.path.join(self.folder, "server.log"), "wb")
        self.process = subprocess.Popen(
            [SERVER, "--db", self.db, "--demo", "--listen", "127.0.0.1:0", "--admin",
             "127.0.0.1:0"], stdout=subprocess.PIPE, stderr=self.log)
        first = self.process.stdout.readline().decode().strip()
        second = self.process.stdout.readline().decode().strip()
        if not first.startswith("listening on ") or not second.startswith("admin on "):
            raise RuntimeError("harvo-server did not start: %r %r" % (first, second))
        self.service = first[len("listening on "):]
        self.admin = "http://" + second[len("admin on "):]

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=30)
        self.process.stdout.close()
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def call(self, function, message_id, transaction, plant, device, body):
        """One processRequest as the handheld sends it; the answer document."""
        header = (DECLARATION + '<ZEVServiceHeader  xmlns="%s/webservice/generated/xmlbindings/'
                  'ZEVServiceHeader">' % NAMESPACE)
        for name, value in [("messageID", message_id), ("transactionType", transaction),
                            ("function", function), ("application", "ZEV Harvo"),
                            ("version", " 2.03"), ("customer", plant), ("webuser", device)]:
            header += '<%s xmlns="">%s</%s>' % (name, html.escape(value, quote=False), name)
        header += "</ZEVServiceHeader>"
        envelope = (
            '<?xml version="1.0" encoding="ISO-8859-1" ?><soap:Envelope '
            'xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>'
            '<ns0:processRequest xmlns:ns0="urn:ZEV"><String_1>%s</String_1><String_2>%s'
            '</String_2></ns0:processRequest></soap:Body></soap:Envelope>'
            % (html.escape(header, quote=False), html.escape(body, quote=False)))
        request = urllib.request.Request(
            "http://%s/zevgenericwebservice/ZEVGenericWebService" % self.service,
            data=envelope.encode("iso-8859-1"),
            headers={"Content-Type": "text/xml; charset=ISO-8859-1",
                     "SOAPAction": '"processRequest"'})
        with urllib.request.urlopen(request, timeout=30) as response:
            text = response.read().decode("utf-8")
        start = text.index("<returnValue>") + len("<returnValue>")
        document = html.unescape(text[start:text.index("</returnValue>")])
        root = ElementTree.fromstring(document.encode("utf-8"))
        for element in root.iter():
            element.tag = element.tag.split("}")[-1]
        return root


def request_document(root, children):
    return (DECLARATION + '<%s  xmlns="%s/webservice/generated/xmlbindings/Harvo/%s">%s</%s>'
            % (root, NAMESPACE, root, children, root))


def element(name, value):
    return '<%s xmlns="">%s</%s>' % (name, value, name)


def start_browser(folder):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ["--headless=new", "--disable-gpu", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--no-first-run",
                     "--disable-dev-shm-usage", "--window-size=1200,900",
                     "--user-data-dir=" + os.path.join(folder, "chromium")]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


class SupervisorPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(SCREENSHOTS, exist_ok=True)
        cls.warehouse = Warehouse()
        cls.browser = start_browser(cls.warehouse.folder)
        cls.wait = WebDriverWait(cls.browser, 20)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.warehouse.close()

    def open(self, path):
        self.browser.get(self.warehouse.admin + path)

    def log_in(self, password=PASSWORD):
        self.open("/login")
        self.browser.find_element(By.ID, "password").send_keys(password)
        self.browser.find_element(By.ID, "login-button").click()

    def ensure_logged_in(self):
        self.open("/lists")
        if "/login" in self.browser.current_url:
            self.log_in()
            self.wait.until(lambda b: b.current_url.endswith("/lists"))

    def upload(self, kind, text):
        """Uploads a CSV file through the file field; the report's text."""
        self.open("/import")
        path = os.path.join(self.warehouse.folder, kind + ".csv")
        with open(path, "w", encoding="utf-8", newline="") as file:
            file.write(text)
        select = self.browser.find_element(By.ID, "import-kind")
        for option in select.find_elements(By.TAG_NAME, "option"):
            if option.text == kind:
                option.click()
        self.browser.find_element(By.ID, "import-file").send_keys(path)
        self.browser.find_element(By.ID, "import-button").click()
        report = self.wait.until(lambda b: b.find_elements(By.ID, "import-report"))
        return report[0].text

    def no_script_ran(self):
        return self.browser.execute_script("return window.__xss === undefined")

    def test_1_a_supervisor_uploads_a_list_and_watches_a_handheld_pick_it(self):
        self.open("/lists")
        self.wait.until(lambda b: b.current_url.endswith("/login"))
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_login.png"))
        self.log_in()
        self.wait.until(lambda b: b.current_url.endswith("/lists"))
        cookie = self.browser.get_cookie("harvo_session")
        self.assertTrue(cookie["httpOnly"])
        self.assertEqual(cookie["sameSite"], "Strict")
        self.assertTrue(self.browser.execute_script("return document.cookie === ''"))

        report = self.upload("pick-lists", "plant,number,stockroom\r\nDEMO,4001,SPARE\r\n")
        self.assertIn("1 added", report)
        report = self.upload(
            "pick-lines",
            "plant,list,sequence,location,product,size,grade,quantity,instructions\r\n"
            "DEMO,4001,10,S-01-02,GLV400,STD,B,4,Two boxes\r\n"
            "DEMO,4001,20,S-01-03,BTS200,44,A,2,\r\n")
        self.assertIn("2 added", report)
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_import.png"))
        # A file with bad rows: every one is named, and nothing is stored.
        report = self.upload(
            "pick-lines",
            "plant,list,sequence,location,product,size,grade,quantity\r\n"
            "DEMO,4001,30,S-01-01,PMP500,STD,A,1\r\n"
            "DEMO,4001,40,S-09-09,PMP500,STD,A,1\r\n"
            "DEMO,4001,50,S-01-01,PMP500,STD,A,-2\r\n"
            "DEMO,4001,30,S-01-01,PMP500,STD,A,1\r\n"
            "DEMO,4001,60,A-01-01,JKT100,M,A,1\r\n")
        self.assertIn("Nothing was changed: 4 problem(s).", report)
        for expected in ["3 location unknown location", "4 quantity must not be negative",
                         "5 sequence the same row as line 2",
                         "6 location the location lies outside"]:
            self.assertIn(expected, report)
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_import_report.png"))

        self.open("/lists")
        row = self.wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, 'tr[data-list="4001"]'))
        self.assertIn("open", row[0].text)
        self.assertIn("0 / 2", row[0].text)

        # The handheld HH03 (SPARE) takes the list and picks its first line.
        device = element("MobileDevice_ID", "5089")
        answer = self.warehouse.call("HARVOPICKLIST", "ID002", "Update", "DEMO", "HH03",
                                     request_document("HarvoPickListRequest",
                                                      device + element("Stockroom_ID", "2")))
        pick_list = answer.find("PickList")
        self.assertEqual(pick_list.get("PLNR"), "4001")
        plid = pick_list.get("PLID")
        line = self.warehouse.call("HARVOPICKLINEANDQUANTITY", "ID003", "Update", "DEMO", "HH03",
                                   request_document("HarvoPickLineAndQuantityRequest",
                                                    device + element("PickList_ID", plid)))
        first = line.find("PickLine")
        self.warehouse.call(
            "HARVOPICKLINEANDQUANTITY", "ID003", "Update", "DEMO", "HH03",
            request_document("HarvoPickLineAndQuantityRequest",
                             device + element("PickList_ID", plid) +
                             '<PickedLine xmlns="" PickingSequence_ID="%s" '
                             'StockroomLocation_ID="%s" QtyPicked="4"/>'
                             % (first.findtext("PS"), first.findtext("SLID"))))

        # The page follows by itself, without a reload.
        self.wait.until(lambda b: "1 / 2" in b.find_element(
            By.CSS_SELECTOR, 'tr[data-list="4001"]').text)
        row = self.browser.find_element(By.CSS_SELECTOR, 'tr[data-list="4001"]')
        self.assertIn("picking", row.text)
        self.assertIn("HH03", row.text)
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_pick_lists.png"))

        self.open("/ledger?device=HH03")
        rows = self.wait.until(lambda b: b.find_elements(By.CSS_SELECTOR, "#ledger tbody tr"))
        self.assertEqual(len(rows), 1)
        for text in ["HH03", "picked", "S-01-02", "GLV400", "-4", "4001 / 10"]:
            self.assertIn(text, rows[0].text)
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_ledger.png"))

        self.open("/devices")
        seen = self.browser.find_elements(By.XPATH, "//tr[td[text()='HH03']]/td[@class='seen']")
        self.assertNotEqual(seen[0].text, "never")
        self.open("/stock?location=A-01-01")
        self.assertIn("100004", self.browser.find_element(By.ID, "stock").text)
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_stock.png"))

        self.browser.set_window_size(390, 844)
        self.open("/lists")
        self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_phone.png"))
        self.browser.set_window_size(1200, 900)

    def test_4_every_table_fits_a_desktop_and_a_phone(self):
        self.ensure_logged_in()
        # Long values and a full ledger: a move with a remembered repeat.
        self.upload("products", "code,description\r\nLONG%s,%s\r\n" % ("X" * 36, "wide " * 40))
        self.upload("stock", "plant,location,product,size,grade,quantity\r\n"
                             "DEMO,A-03-06,LONG%s,STD,A,123456789\r\n" % ("X" * 36))
        self.upload("locations", "plant,scan_code,stockroom,area\r\nDEMO,A-01-01,MAIN,Z\r\n")
        pages = ["/lists", "/list?plant=DEMO&number=5002", "/stock", "/ledger", "/devices",
                 "/import"]
        # Every table box as wide as its content, and the page no wider than
        # the window: nothing is cut off or hidden behind a scroll bar.
        measure = (
            "const boxes = Array.from(document.querySelectorAll('.scroll'));"
            "return [document.documentElement.scrollWidth, window.innerWidth,"
            " boxes.length,"
            " boxes.filter(b => b.scrollWidth > b.clientWidth + 1).map(b => b.innerHTML.slice(0, 80))];")
        for width, height in [(1200, 900), (390, 844)]:
            self.browser.set_window_size(width, height)
            for page in pages:
                with self.subTest(width=width, page=page):
                    self.open(page)
                    if page == "/import":
                        # The report of a bad upload is a table too.
                        self.upload("locations",
                                    "plant,scan_code,stockroom,area\r\nDEMO,%s,MAIN,Z\r\n"
                                    % ("Q" * 40))
                    document, window, boxes, cut = self.browser.execute_script(measure)
                    self.assertGreater(boxes, 0)
                    self.assertLessEqual(document, window)
                    self.assertEqual(cut, [])
            self.open("/ledger")
            self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_ledger_%d.png" % width))
            self.open("/stock")
            self.browser.save_screenshot(os.path.join(SCREENSHOTS, "admin_stock_%d.png" % width))
        self.browser.set_window_size(1200, 900)
        # On the phone each row's cells stand under each other, named.
        self.browser.set_window_size(390, 844)
        self.open("/lists")
        label = self.browser.execute_script(
            "const cell = document.querySelector('#pick-lists tbody td:nth-child(8)');"
            "return getComputedStyle(cell, '::before').content;")
        self.assertEqual(label, '"Progress"')
        self.browser.set_window_size(1200, 900)

    def test_2_hostile_inputs_are_stored_as_text_and_never_run(self):
        self.ensure_logged_in()
        products = "code,description\r\n"
        for number, payload in enumerate(PAYLOADS):
            products += "XSS%d,%s\r\n" % (number, csv_field(payload))
        products += "FORMULA,%s\r\n" % csv_field('=HYPERLINK("http://evil.invalid","x")')
        self.assertIn("added", self.upload("products", products))
        stock = "plant,location,product,size,grade,quantity\r\n"
        for number in range(len(PAYLOADS)):
            stock += "DEMO,S-02-0%d,XSS%d,STD,A,1\r\n" % (number + 2, number)
        self.assertIn("added", self.upload("stock", stock))
        customers = "number,name,order_reference\r\n"
        for number, payload in enumerate(PAYLOADS):
            customers += "%d,%s,%s\r\n" % (3000 + number, csv_field(payload), csv_field(payload))
        self.assertIn("added", self.upload("customers", customers))
        lines = "plant,list,sequence,location,product,size,grade,customer,quantity,instructions\r\n"
        self.upload("pick-lists", "plant,number,stockroom,device\r\nDEMO,4100,SPARE,HH03\r\n")
        for number, payload in enumerate(PAYLOADS):
            lines += "DEMO,4100,%d,S-02-0%d,XSS%d,STD,A,%d,1,%s\r\n" % (
                10 * (number + 1), number + 2, number, 3000 + number, csv_field(payload))
        self.assertIn("added", self.upload("pick-lines", lines))
        # A bad row echoes what it found, as text.
        report = self.upload("locations", "plant,scan_code,stockroom\r\nDEMO,%s,NOPE\r\n"
                             % csv_field(PAYLOADS[1]))
        self.assertIn("unknown stockroom", report)
        devices = "plant,code,default_stockroom\r\n"
        for payload in PAYLOADS:
            devices += "DEMO,%s,SPARE\r\n" % csv_field(payload)
        self.assertIn("added", self.upload("devices", devices))
        self.assertTrue(self.no_script_ran())

        pages = ["/stock?location=S-02", "/list?plant=DEMO&number=4100", "/lists", "/ledger",
                 "/devices"]
        for payload in PAYLOADS:
            query = urllib.parse.quote(payload)
            pages += ["/ledger?device=%s&location=%s&product=%s" % (query, query, query),
                      "/stock?plant=%s" % query, "/list?plant=%s&number=1" % query,
                      "/lists?status=%s" % query]
        for page in pages:
            with self.subTest(page=page):
                self.open(page)
                self.assertTrue(self.no_script_ran())
                self.assertFalse(self.browser.find_elements(By.CSS_SELECTOR, "main script, main img, main svg, main iframe"))
        self.open("/stock?location=S-02")
        text = self.browser.find_element(By.ID, "stock").text
        for payload in PAYLOADS:
            self.assertIn(payload, text)
        self.open("/devices")
        text = self.browser.find_element(By.ID, "devices").text
        for payload in PAYLOADS:
            self.assertIn(payload, text)

        # An export never hands a spreadsheet a formula.
        exported = self.browser.execute_async_script(
            "const done = arguments[0];"
            "fetch('/export?kind=products').then(r => r.text()).then(done);")
        self.assertIn("FORMULA,\"'=HYPERLINK(", exported)
        self.assertNotIn(",=HYPERLINK", exported)

    def test_3_forged_forms_change_nothing(self):
        self.ensure_logged_in()
        # The page's own form without its token.
        self.open("/import")
        self.browser.execute_script(
            "const form = document.getElementById('import-form');"
            "form.querySelector('input[name=csrf]').remove();"
            "document.getElementById('import-text').value = 'code,description\\nFORGED1,x\\n';"
            "form.submit();")
        self.wait.until(lambda b: "not sent from this page" in b.page_source)
        # A form on another site: the strict cookie does not go with it.
        self.browser.get("data:text/html,<form id=f method=post action='%s/import'>"
                         "<input name=kind value=products><input name=csv "
                         "value='code\nFORGED2'></form><script>f.submit()</script>"
                         % self.warehouse.admin)
        self.wait.until(lambda b: "Not logged in" in b.page_source)
        self.open("/export?kind=products")
        exported = self.browser.find_element(By.TAG_NAME, "body").text
        self.assertNotIn("FORGED", exported)


class WrongPasswords(unittest.TestCase):
    def test_after_ten_wrong_passwords_the_right_one_still_logs_in_after_a_delay(self):
        warehouse = Warehouse()
        browser = start_browser(warehouse.folder)
        try:
            for attempt in range(10):
                browser.get(warehouse.admin + "/login")
                browser.find_element(By.ID, "password").send_keys("guess-%d" % attempt)
                browser.find_element(By.ID, "login-button").click()
                message = WebDriverWait(browser, 20).until(
                    lambda b: b.find_elements(By.ID, "login-message"))
                self.assertIn("Wrong password", message[0].text)
            self.assertIn("wait 30 seconds", message[0].text)
            # The address is locked: a wrong password is still refused (after
            # the delay), and the right one still logs in, so an attacker
            # cannot lock the supervisor out.
            browser.get(warehouse.admin + "/login")
            browser.find_element(By.ID, "password").send_keys("guess-10")
            browser.find_element(By.ID, "login-button").click()
            message = WebDriverWait(browser, 20).until(
                lambda b: b.find_elements(By.ID, "login-message"))
            self.assertIn("Wrong password", message[0].text)
            self.assertIsNone(browser.get_cookie("harvo_session"))
            browser.get(warehouse.admin + "/login")
            browser.find_element(By.ID, "password").send_keys(PASSWORD)
            browser.find_element(By.ID, "login-button").click()
            WebDriverWait(browser, 20).until(lambda b: b.current_url.endswith("/lists"))
            self.assertIsNotNone(browser.get_cookie("harvo_session"))
        finally:
            browser.quit()
            warehouse.close()


if __name__ == "__main__":
    result = unittest.main(exit=False, verbosity=2).result
    sys.exit(0 if result.wasSuccessful() else 1)
