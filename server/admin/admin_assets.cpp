/*
 * Holds the style sheet and the script of the supervisor's page as string literals and hands out
 * views of them, which stay valid for the whole run because literals are never freed. The two
 * depend on each other: the script copies each column's heading into the cell's data-label, and
 * the narrow-screen rules print that label beside the value. Renaming the attribute or the scroll
 * class in one place alone would leave stacked rows without headings.
 */
#include "server/admin/admin_assets.h"

namespace harvo::server {

std::string_view AdminAssets::Css() {
    // Order matters where selectors weigh the same. The later th rule lets headings wrap although
    // the shared th,td rule forbids it, and the narrow-screen block has to stay last so that its
    // ".scroll td" wins over td.wrap, td.code and td.n, for example min-width 0 over 10rem. In
    // that block the table head is clipped to one pixel rather than removed, and empty cells
    // vanish because td:empty outweighs the flex display.
    return R"css(*{box-sizing:border-box}
body{margin:0;font:15px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"Liberation Sans",sans-serif;color:#1d2329;background:#f4f6f8}
header{background:#17324d;color:#fff;padding:.5rem 1rem;display:flex;flex-wrap:wrap;align-items:center;gap:.25rem 1rem}
header strong{font-size:1.1rem;margin-right:.5rem}
nav{display:flex;flex-wrap:wrap;gap:.25rem}
nav a{color:#dce8f5;text-decoration:none;padding:.35rem .6rem;border-radius:4px}
nav a[aria-current]{background:#2e5d8a;color:#fff}
header form{margin-left:auto}
main{padding:1rem;max-width:100rem}
h1{font-size:1.3rem;margin:.2rem 0 .8rem}
.scroll{overflow-x:auto;background:#fff;border:1px solid #d5dbe1;border-radius:6px}
table{border-collapse:collapse;width:100%}
th,td{padding:.35rem .6rem;text-align:left;border-bottom:1px solid #e6eaee;vertical-align:top;white-space:nowrap}
td.wrap{white-space:normal;min-width:10rem}
th{background:#eef2f5;font-weight:600}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
progress{width:6rem;vertical-align:middle;accent-color:#2f8f4e}
.status-20{color:#9a5b00;font-weight:600}.status-30{color:#2f8f4e}
form.filters{display:flex;flex-wrap:wrap;gap:.5rem;align-items:end;margin-bottom:.8rem}
label{display:flex;flex-direction:column;font-size:.85rem;gap:.15rem}
input,select,textarea,button{font:inherit;padding:.35rem .5rem;border:1px solid #aab4be;border-radius:4px;background:#fff}
textarea{width:100%;min-height:8rem;font-family:ui-monospace,monospace;font-size:.85rem}
button{background:#2e5d8a;color:#fff;border-color:#2e5d8a;cursor:pointer}
header button{background:transparent;border-color:#7d9bb8;color:#fff}
.note{color:#5b6670;font-size:.9rem}
.ok{background:#e5f4ea;border:1px solid #9ccfab;padding:.6rem;border-radius:6px}
.bad{background:#fbeaea;border:1px solid #e3a3a3;padding:.6rem;border-radius:6px}
.login{max-width:22rem;margin:3rem auto;background:#fff;padding:1.2rem;border:1px solid #d5dbe1;border-radius:8px;display:flex;flex-direction:column;gap:.8rem}
.missing{color:#b3261e;text-decoration:line-through}
th{white-space:normal}
td.code{white-space:normal;overflow-wrap:anywhere;min-width:5rem}
@media (max-width:40rem){main{padding:.5rem}header{padding:.5rem}header form{margin-left:0}
.scroll table,.scroll tbody,.scroll tr,.scroll td{display:block;width:100%}
.scroll thead{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)}
.scroll tr{border-bottom:2px solid #d5dbe1;padding:.3rem 0}
.scroll td{display:flex;gap:1rem;justify-content:space-between;white-space:normal;overflow-wrap:anywhere;border:0;padding:.15rem .5rem;text-align:right;min-width:0}
.scroll td::before{content:attr(data-label);font-weight:600;text-align:left;flex:none;max-width:45%}
.scroll td:empty{display:none}}
)css";
}

// The import form takes one of two ways. Without a chosen file the browser submits it as it
// stands. With one, the submit is stopped, the file is read asynchronously into the field "csv",
// the file input is emptied and form.submit() sends the form; that call raises no new submit
// event, so the handler does not run twice. If reading fails, nothing is sent and the status line
// says so.
std::string_view AdminAssets::Script() {
    // The refresh period comes from data-refresh in seconds; a missing, zero or non-numeric value
    // gives 5. Only the children of the marked element are replaced, so the element held by the
    // timer stays in the page for the next round. The new cells come from the server's markup
    // without labels, hence the second labelCells call. Labels go by position: the third cell gets
    // the third heading, and a cell past the last heading gets an empty one.
    return R"js('use strict';
// Uploads: the chosen file is read here and sent as the form's text field,
// so the server reads one plain form and no multipart body.
// Each cell carries its column's name, which a narrow screen shows beside
// the value when it stacks a row's cells.
function labelCells(root) {
  for (const table of root.querySelectorAll('table')) {
    const names = Array.from(table.querySelectorAll('thead th'), (th) => th.textContent);
    for (const row of table.querySelectorAll('tbody tr')) {
      Array.from(row.children).forEach((cell, i) => {
        cell.dataset.label = names[i] || '';
      });
    }
  }
}
document.addEventListener('DOMContentLoaded', () => {
  labelCells(document);
  const form = document.getElementById('import-form');
  if (form) {
    form.addEventListener('submit', (event) => {
      document.getElementById('import-status').textContent = 'Checking every row…';
      const input = form.querySelector('input[type=file]');
      if (!input || input.files.length === 0) {
        return;
      }
      event.preventDefault();
      const reader = new FileReader();
      reader.onload = () => {
        form.elements.csv.value = reader.result;
        input.value = '';
        form.submit();
      };
      reader.onerror = () => {
        document.getElementById('import-status').textContent = 'The file cannot be read.';
      };
      reader.readAsText(input.files[0], 'utf-8');
    });
  }
  // Pages that follow the floor load themselves again every few seconds.
  const part = document.querySelector('[data-refresh]');
  if (part) {
    const seconds = Number(part.dataset.refresh) || 5;
    setInterval(async () => {
      try {
        // Marked as the page's own, so it does not count as the supervisor's
        // use of the session.
        const response = await fetch(window.location.href,
                                     {cache: 'no-store', headers: {'X-Harvo-Refresh': '1'}});
        if (response.redirected) {
          // The session ended: show the login page instead of a stale one.
          window.location.assign(response.url);
          return;
        }
        if (!response.ok) {
          return;
        }
        const page = new DOMParser().parseFromString(await response.text(), 'text/html');
        const fresh = page.querySelector('[data-refresh]');
        if (fresh) {
          part.replaceChildren(...fresh.childNodes);
          labelCells(part);
        }
      } catch (error) {
        // The server is away for a moment; the next round tries again.
      }
    }, seconds * 1000);
  }
});
)js";
}

} // namespace harvo::server
