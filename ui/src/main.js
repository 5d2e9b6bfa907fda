import "./style.css";
import iconUrl from "../public/icon.png?url&no-inline";
import { invoke } from "./bridge.js";
import { ASSISTANTS, createChat } from "./chat.js";
import { createConversations } from "./conversations.js";
import { el } from "./dom.js";
import { routeLinkClicks, SITE_HOST } from "./links.js";
import { createModelStatus } from "./model_status.js";
import { createProfileDialog } from "./profile.js";
import { createSettingsDialog } from "./settings.js";

const toast = el("div", { class: "toast", role: "alert", hidden: true, "data-testid": "toast" });
let toastTimer = 0;
// A short message at the bottom, optionally with one action (such as undoing a deletion).
function notify(text, action) {
  toast.replaceChildren(el("span", {}, text));
  if (action)
    toast.append(
      el("button", {
        type: "button",
        class: "secondary",
        onclick: () => {
          toast.hidden = true;
          action.run();
        },
      }, action.label),
    );
  toast.hidden = false;
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => (toast.hidden = true), action ? 10000 : 6000);
}

const assistantSelect = el(
  "select",
  { "aria-label": "Помощник", "data-testid": "assistant" },
  ASSISTANTS.map((a) => el("option", { value: a.id }, a.label)),
);
const conversations = createConversations({ notify, assistant: () => assistantSelect.value });
let chat = null;
const status = createModelStatus({ whileIdle: (change) => chat.whileIdle(change) });
chat = createChat({ conversations, status, notify });
const settings = createSettingsDialog({ whileIdle: chat.whileIdle, knownSize: status.knownSize });
const profile = createProfileDialog();

const layout = el("main", { class: "layout" }, conversations.list, chat.view);
const toggleList = el(
  "button",
  { type: "button", class: "secondary list-toggle", "aria-label": "Разговоры", "data-testid": "list-toggle",
    onclick: () => layout.classList.toggle("show-list") },
  "☰",
);

conversations.onSelect((conversation) => {
  assistantSelect.value = conversation?.assistantId ?? "default";
  layout.classList.remove("show-list");
  chat.render();
});
assistantSelect.addEventListener("change", () => {
  const conversation = conversations.current();
  if (conversation) {
    conversation.assistantId = assistantSelect.value;
    conversations.save();
  }
});

const header = el(
  "header",
  { class: "top" },
  toggleList,
  el("img", { src: iconUrl, alt: "", class: "logo", width: "32", height: "32" }),
  el("h1", {}, "Зарилон"),
  assistantSelect,
  el("div", { class: "spacer" }),
  el("button", { type: "button", class: "secondary", onclick: profile.open }, "Профиль"),
  el("button", { type: "button", class: "secondary", onclick: settings.open }, "Настройки"),
);

const version = el("span", { class: "version", "data-testid": "version" });
const footer = el(
  "footer",
  { class: "bottom" },
  el("span", { class: "disclaimer" }, "Ответы помощника носят справочный характер и не заменяют консультацию специалиста."),
  version,
  el("a", { href: `https://${SITE_HOST}/` }, "Сайт программы"),
  el("a", { href: `mailto:support@${SITE_HOST}` }, "Написать нам"),
);

const app = document.getElementById("app");
app.append(header, status.banner, status.update, layout, footer, toast, settings.dialog, profile.dialog);
routeLinkClicks(document.body, notify);

// An answer that an earlier page (before a reload) asked for may still be streaming: end it,
// so this page's first question does not wait behind it.
invoke("cancel_generation").catch(() => {});
invoke("app_version").then(
  (value) => (version.textContent = `Версия ${value}`),
  () => (version.hidden = true),
);
chat.render();
status.refresh();
conversations.load();
chat.focus();
