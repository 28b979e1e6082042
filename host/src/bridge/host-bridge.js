// Injected by the host into the top frame before any page script runs.
// Defines window.__HOST__ (commands, events, dialogs) and replaces alert and
// confirm with the native message and question boxes.
(() => {
  'use strict';

  // Taken now, so that nothing the page later does to window.webkit can
  // redirect its requests.
  const channel = window.webkit.messageHandlers.larkspen;
  const postMessage = channel.postMessage.bind(channel);
  const fetchBody = window.fetch.bind(window);
  // This run's token, placed by the host just before this script. It lives
  // only here: the host refuses every request on either road without it,
  // which is what keeps frames and anything else the page did not build
  // from reaching the host.
  const token = window.__LARKSPEN_BRIDGE_TOKEN__;
  delete window.__LARKSPEN_BRIDGE_TOKEN__;
  const BULK_URL = new URL('/.bridge', window.location.origin).href;

  // Large strings (a note with pictures runs to megabytes) travel beside a
  // small JSON text instead of inside it, marked by a key that is new for
  // every request, so neither side escapes or parses them as JSON.
  const LARGE = 64 * 1024;

  function pack(value, nonce) {
    const blobs = [];
    const json = JSON.stringify(value, (key, v) =>
      typeof v === 'string' && v.length >= LARGE ? { [nonce]: blobs.push(v) - 1 } : v,
    );
    return { json, nonce, blobs };
  }

  function unpack({ json, blobs }, nonce) {
    return JSON.parse(json, (key, v) => {
      if (v === null || typeof v !== 'object' || Array.isArray(v)) return v;
      const keys = Object.keys(v);
      return keys.length === 1 && keys[0] === nonce ? blobs[v[nonce]] : v;
    });
  }

  // Requests with large strings, and commands whose answer carries a file's
  // content or drafts' bodies, go as a request body: the host then only
  // copies bytes, where a script message would be converted to and from
  // script values on its UI thread. Body and answer: a JSON header line,
  // then the strings' bytes.
  const BULK_ANSWERS = new Set(['read_file_content', 'show_open_dialog', 'recover_drafts']);
  const encoder = new TextEncoder();
  // A file's text arrives as it is, a leading byte-order mark included.
  const decoder = new TextDecoder('utf-8', { ignoreBOM: true });

  // One array of bytes: WebKitGTK's scheme handlers crash on Blob bodies.
  function bulkBody(request) {
    const parts = request.blobs.map((text) => encoder.encode(text));
    const sizes = parts.map((part) => part.byteLength);
    const header = encoder.encode(`${JSON.stringify({ json: request.json, nonce: request.nonce, sizes })}\n`);
    const body = new Uint8Array(sizes.reduce((sum, size) => sum + size, header.byteLength));
    body.set(header);
    let at = header.byteLength;
    for (const part of parts) {
      body.set(part, at);
      at += part.byteLength;
    }
    return body;
  }

  async function postBulk(request) {
    const response = await fetchBody(BULK_URL, {
      method: 'POST',
      headers: { 'X-Larkspen-Bridge': token },
      body: bulkBody(request),
      cache: 'no-store',
    });
    if (!response.ok) throw await response.text();
    const bytes = new Uint8Array(await response.arrayBuffer());
    const end = bytes.indexOf(10);
    const head = JSON.parse(decoder.decode(bytes.subarray(0, end)));
    let at = end + 1;
    const blobs = head.sizes.map((size) => decoder.decode(bytes.subarray(at, (at += size))));
    return { ok: head.ok, json: head.json, blobs };
  }

  // Resolves with the host's answer, rejects with its failure message.
  async function invoke(cmd, args) {
    const nonce = `larkspen-blob-${crypto.randomUUID()}`;
    let request;
    try {
      request = pack({ cmd: String(cmd), args: args === undefined ? {} : args }, nonce);
    } catch (error) {
      throw `invalid arguments for ${cmd}: ${error.message}`;
    }
    let reply;
    try {
      const bulk = request.blobs.length > 0 || BULK_ANSWERS.has(String(cmd));
      reply = await (bulk ? postBulk(request) : postMessage({ ...request, token }));
    } catch (error) {
      throw String(error?.message ?? error);
    }
    const value = unpack(reply, nonce);
    if (reply.ok) return value;
    throw value;
  }

  const listeners = new Map(); // event name -> Map(listener id -> handler)

  async function listen(event, handler) {
    const id = await invoke('event.listen', { event });
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return () => {
      listeners.get(event)?.delete(id);
      invoke('event.unlisten', { event, id }).catch(() => {});
    };
  }

  function deliver(event, payload) {
    for (const handler of [...(listeners.get(event)?.values() ?? [])]) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  const dialog = Object.freeze({
    message: (message, options = {}) => invoke('dialog.message', { ...options, message: String(message) }),
    ask: (message, options = {}) =>
      invoke('dialog.confirm', { ...options, message: String(message), buttons: 'yes_no' }),
    confirm: (message, options = {}) =>
      invoke('dialog.confirm', { ...options, message: String(message), buttons: 'ok_cancel' }),
    open: (options = {}) => invoke('dialog.open', options),
    save: (options = {}) => invoke('dialog.save', options),
  });

  const host = Object.freeze({
    core: Object.freeze({ invoke }),
    event: Object.freeze({
      listen,
      emit: (event, payload) => invoke('event.emit', { event, payload }),
    }),
    dialog,
  });

  const fixed = (value) => ({ value, writable: false, configurable: false, enumerable: false });
  Object.defineProperty(window, '__HOST__', fixed(host));
  // The host delivers its events through this.
  Object.defineProperty(window, '__LARKSPEN_EMIT__', fixed(deliver));

  // The native box shows while the page goes on: alert does not wait.
  window.alert = function alert(message) {
    const text = arguments.length ? String(message) : '';
    dialog.message(text).catch((error) => console.error('alert:', error));
  };
  // Answers through a promise: true for OK, false for Cancel.
  window.confirm = function confirm(message) {
    const text = arguments.length ? String(message) : '';
    return dialog.confirm(text).catch(() => false);
  };
})();
