// The URL splitting done with Node's RegExp, for the differential test:
// reads a JSON array of URLs (file named by argv[2]) and prints one object
// of pieces per URL.
'use strict';
const fs = require('fs');

const URL_RE = /^([a-zA-Z][a-zA-Z0-9+.-]*):([^?#]*)(?:\?([^#]*))?(?:#(.*))?$/;
const AUTH_PATH_RE = /^\/\/([^/]*)(\/.*)?$/;
const AUTH_RE = /^(?:([^@:]*)(?::([^@]*))?@)?(\[[^\]]*\]|[^\[:]*)(?::(\d*))?$/;
const MAX_LENGTH = 2048;

function invalid() {
  return {valid: false, secure: false, hasAuthority: false, port: 0, scheme: '', username: '',
          password: '', host: '', hostName: '', authority: '', path: '', query: '', fragment: '',
          pathEtc: ''};
}

// The WHATWG URL parser's first step: C0 controls and spaces stripped from
// both ends, tabs and newlines removed anywhere.
function readAsBrowsers(url) {
  return url.replace(/^[\x00-\x20]+|[\x00-\x20]+$/g, '').replace(/[\t\n\r]/g, '');
}

// Whether the text after a "//" that only a scheme precedes, up to the
// first '/', '?' or '#', holds a control, space or backslash (the address
// policy's rule, ASCII only: the generator makes nothing else).
function authorityFault(text) {
  const slashes = text.indexOf('//');
  if (slashes < 0) return false;
  for (let i = 0; i < slashes; i++) {
    if (!/[A-Za-z0-9+.-]/.test(text[i]) && !(text[i] === ':' && i + 1 === slashes)) return false;
  }
  const rest = text.slice(slashes + 2);
  const end = rest.search(/[\/?#]/);
  return /[\x00-\x20\x7f\\]/.test(end < 0 ? rest : rest.slice(0, end));
}

function parse(given) {
  const r = invalid();
  if (given.length === 0 || given.length > MAX_LENGTH) return r;
  // Judged as written (its ends stripped) and as read; the read one is parsed.
  const trimmed = given.replace(/^[\x00-\x20]+|[\x00-\x20]+$/g, '');
  const url = readAsBrowsers(given);
  if (authorityFault(trimmed) || authorityFault(url)) return Object.assign(invalid(), {textFault: true});
  if (url.length === 0) return r;
  const hasScheme = url.includes('://');
  const copy = hasScheme ? url : 'abc://' + url;
  const m = URL_RE.exec(copy);
  if (!m) return invalid();
  if (hasScheme) {
    r.scheme = m[1].toLowerCase();
    r.secure = r.scheme === 'https' || r.scheme === 'wss';
  }
  const rest = m[2];
  const ap = AUTH_PATH_RE.exec(rest);
  if (!ap) {
    r.path = rest;
  } else {
    const a = AUTH_RE.exec(ap[1]);
    if (!a) return invalid();
    const digits = a[4] || '';
    if (digits !== '') {
      let port = 0;
      for (const c of digits) {
        port = port * 10 + (c.charCodeAt(0) - 48);
        if (port > 65535) return invalid();
      }
      r.port = port;
    }
    r.hasAuthority = true;
    r.username = a[1] || '';
    r.password = a[2] || '';
    r.host = a[3] || '';
    r.path = ap[2] || '';
  }
  r.query = m[3] || '';
  r.fragment = m[4] || '';
  r.valid = true;
  let auth = '';
  if (r.username !== '' || r.password !== '') {
    auth = r.username + (r.password !== '' ? ':' + r.password : '') + '@';
  }
  auth += r.host;
  if (r.port !== 0) auth += ':' + r.port;
  r.authority = auth;
  r.pathEtc = r.path + (r.query !== '' ? '?' + r.query : '') + (r.fragment !== '' ? '#' + r.fragment : '');
  r.hostName = r.host.startsWith('[') ? r.host.slice(1, -1) : r.host;
  return r;
}

const urls = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
process.stdout.write(JSON.stringify(urls.map(parse)));
