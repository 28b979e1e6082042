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

  // The program's own commands carry files' contents both ways, so they go
  // as a request body: the host then only copies bytes, where a script
  // message would be converted to and from script values on its UI thread.
  // Body and answer: a JSON header line, then the large strings' bytes.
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
    if (!response.ok) throw hostErrorFromText(await response.text());
    const bytes = new Uint8Array(await response.arrayBuffer());
    const end = bytes.indexOf(10);
    const head = JSON.parse(decoder.decode(bytes.subarray(0, end)));
    let at = end + 1;
    const blobs = head.sizes.map((size) => decoder.decode(bytes.subarray(at, (at += size))));
    return { ok: head.ok, json: head.json, blobs };
  }

  // The codes of the refusals the page decides on. The build writes them in
  // from the protocol file that the page and the host share.
  const ERROR = Object.freeze(/* protocol errors */ {});

  // A refusal: `code` for the page to decide on, `message` for people and
  // logs, `details` (or null) for what the page may need to ask the user.
  // Its text is the message alone, without "HostError: ", so that a page
  // that shows `${error}` shows the host's words and nothing more.
  class HostError extends Error {
    constructor(code, message, details = null) {
      super(message);
      this.name = 'HostError';
      this.code = code;
      this.details = details;
    }

    toString() {
      return this.message;
    }
  }

  // A failure value from the host: {code, message, details?}; anything else
  // is a failure of no particular kind.
  function hostError(value) {
    if (value !== null && typeof value === 'object' && typeof value.code === 'string' && typeof value.message === 'string')
      return new HostError(value.code, value.message, value.details ?? null);
    return new HostError(ERROR.failed, String(value));
  }

  // Refusals the host sends as text: the failure value's JSON, or plain words.
  function hostErrorFromText(text) {
    try {
      return hostError(JSON.parse(text));
    } catch {
      return new HostError(ERROR.failed, text);
    }
  }

  // Resolves with the host's answer, rejects with a HostError. The built-ins
  // ("facility.operation") are small and go as script messages of JSON
  // alone; the program's own commands (no dot) go as a request body.
  async function invoke(cmd, args) {
    const name = String(cmd);
    const request = { cmd: name, args: args === undefined ? {} : args };
    const builtIn = name.includes('.');
    const nonce = builtIn ? '' : `larkspen-blob-${crypto.randomUUID()}`;
    let packed;
    try {
      packed = builtIn ? { json: JSON.stringify(request), blobs: [] } : pack(request, nonce);
    } catch (error) {
      throw new HostError(ERROR.invalidArgs, `invalid arguments for ${name}: ${error.message}`);
    }
    let reply;
    try {
      reply = await (builtIn ? postMessage({ json: packed.json, token }) : postBulk(packed));
    } catch (error) {
      if (error instanceof HostError) throw error;
      // The message road's refusals arrive as a failed post whose message
      // is the failure value's JSON; anything else failed on the way.
      throw hostErrorFromText(String(error?.message ?? error));
    }
    const value = builtIn ? JSON.parse(reply.json) : unpack(reply, nonce);
    if (reply.ok) return value;
    throw hostError(value);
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
