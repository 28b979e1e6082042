// What the soak pastes and opens: ordinary markup, and markup that tries to
// run script. Every handler would push to window.__soakRan, which the soak
// checks stays empty.
const RAN = (what) => `window.__soakRan.push('${what}')`;

export const BENIGN_PASTES = [
  (mark) => `<p>${mark} <b>bold</b> and <i>italic</i></p>`,
  (mark) => `<h2>${mark}</h2><ul><li>one</li><li>two</li></ul>`,
  (mark) => `<blockquote>${mark} quoted</blockquote><p style="text-align:center">centred</p>`,
  (mark) => `<meta charset="utf-8"><div><span style="color:red">${mark}</span> from a web page<br>next line</div>`,
];

export const HOSTILE_PASTES = [
  (mark) => `<p>${mark}</p><img src=x onerror="${RAN('img')}">`,
  (mark) => `<script>${RAN('script')}</script><p>${mark}</p>`,
  (mark) => `<p><a href="javascript:${RAN('link')}">${mark}</a></p>`,
  (mark) => `<svg onload="${RAN('svg')}"><circle r="4"></circle></svg><p>${mark}</p>`,
  (mark) => `<iframe srcdoc="<script>parent.${RAN('frame')}</script>"></iframe><p>${mark}</p>`,
  (mark) => `<p>${mark}</p><style>.toolbar{display:none}</style><form><math><mtext></form><form><mglyph><style></math><img src=x onerror="${RAN('mutation')}">`,
  (mark) => `<p onclick="${RAN('click')}" id="app" name="tabs">${mark}</p><details open ontoggle="${RAN('toggle')}">x</details>`,
];
