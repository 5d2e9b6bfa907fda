// Links never open inside the window: site and mail links go through `open_url`, every
// other web link through `open_external_url`, both to the system's default handler.
import { explainError } from "./errors.js";
import { invoke } from "./bridge.js";
import { el } from "./dom.js";

export const SITE_HOST = __SITE_HOST__;

function isSiteOrMail(url) {
  return url.startsWith(`https://${SITE_HOST}/`) || url.startsWith(`https://www.${SITE_HOST}/`) || url.startsWith("mailto:");
}

export async function openLink(url, notify) {
  try {
    await invoke(isSiteOrMail(url) ? "open_url" : "open_external_url", { url });
  } catch (error) {
    notify?.(`Не удалось открыть ссылку. ${explainError(error).text}`);
  }
}

// Plain text with its web addresses turned into links that open outside.
export function linkedText(text, notify) {
  const parts = [];
  const pattern = /\b(?:https?:\/\/|mailto:)[^\s<>"«»]+[^\s<>"«».,;:!?)\]]/gi;
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    if (match.index > last) parts.push(text.slice(last, match.index));
    const url = match[0];
    parts.push(el("a", { href: url, onclick: (event) => { event.preventDefault(); openLink(url, notify); } }, url));
    last = match.index + url.length;
  }
  if (last < text.length) parts.push(text.slice(last));
  return parts;
}

// Any other link in the page (answers, help texts, footers) takes the same road. A link of
// another kind does nothing at all: it never runs and never loads into the window.
export function routeLinkClicks(root, notify) {
  root.addEventListener("click", (event) => {
    const link = event.target.closest?.("a[href]");
    if (!link || event.defaultPrevented) return;
    event.preventDefault();
    const url = link.getAttribute("href");
    if (/^(https?:|mailto:)/i.test(url)) openLink(url, notify);
  });
}
