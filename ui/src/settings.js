// Settings: the model tier (automatic by installed memory, small or medium), stored in
// settings.json as {"modelTier": …} beside any other keys the page keeps there.
import { invoke } from "./bridge.js";
import { el, clear } from "./dom.js";
import { explainError } from "./errors.js";
import { loadSettings, saveSettings } from "./storage.js";

const TIERS = [
  { value: "auto", label: "Автоматически", hint: "по объёму памяти компьютера" },
  { value: "small", label: "Компактная модель", hint: "быстрее, нужно меньше памяти" },
  { value: "medium", label: "Расширенная модель", hint: "точнее, нужно от 16 ГБ памяти" },
];

const TIER_NAMES = { small: "компактная", medium: "расширенная" };
const MB = 1024 * 1024;

// The tier a choice leads to: the automatic rule takes the medium tier from 16 GiB of memory.
function tierOf(choice, tierState) {
  if (choice === "small" || choice === "medium") return choice;
  return (tierState?.ramGb ?? 0) >= 16 ? "medium" : "small";
}

export function createSettingsDialog({ whileIdle = (change) => change(), knownSize = () => null }) {
  const dialog = el("dialog", { class: "panel", "data-testid": "settings" });

  async function open() {
    clear(dialog);
    dialog.append(el("h2", {}, "Настройки"), el("p", {}, "Загрузка…"));
    dialog.showModal();
    let settings = {};
    let tierState = null;
    const problems = [];
    try {
      settings = await loadSettings();
    } catch (error) {
      problems.push(`Настройки не прочитаны. ${explainError(error).text}`);
    }
    try {
      tierState = await invoke("get_model_tier_state");
    } catch (error) {
      problems.push(`Сведения о моделях недоступны. ${explainError(error).text}`);
    }
    render(settings, tierState, problems);
  }

  function render(settings, tierState, problems) {
    const chosen = settings.modelTier === "small" || settings.modelTier === "medium" ? settings.modelTier : "auto";
    const form = el("form", { method: "dialog" });
    const fieldset = el("fieldset", {}, el("legend", {}, "Модель"));
    for (const tier of TIERS) {
      const downloaded =
        tier.value === "small" ? tierState?.smallDownloaded : tier.value === "medium" ? tierState?.mediumDownloaded : null;
      fieldset.append(
        el(
          "label",
          { class: "choice" },
          el("input", { type: "radio", name: "modelTier", value: tier.value, checked: tier.value === chosen }),
          el("span", {}, tier.label),
          el("small", {}, ` — ${tier.hint}${downloaded ? ", уже скачана" : ""}`),
        ),
      );
    }
    const factsLine = el("p", { class: "facts", "data-testid": "tier-facts" });
    const showFacts = () => {
      const facts = [];
      if (tierState) {
        facts.push(`Сейчас используется: ${TIER_NAMES[tierState.current] ?? "компактная"} модель.`);
        if (typeof tierState.ramGb === "number") facts.push(`Память компьютера: ${tierState.ramGb} ГБ.`);
      }
      factsLine.textContent = facts.join(" ");
    };
    showFacts();
    // Choosing a tier whose file is not on disk means a download at the next model load.
    const downloadNote = el("p", { class: "hint", "data-testid": "download-note", hidden: true });
    const showDownloadNote = () => {
      if (!tierState) return;
      const tier = tierOf(new FormData(form).get("modelTier"), tierState);
      const downloaded = tier === "medium" ? tierState.mediumDownloaded : tierState.smallDownloaded;
      downloadNote.hidden = Boolean(downloaded);
      const size = knownSize(tier);
      downloadNote.textContent =
        `Файл ${TIER_NAMES[tier]} модели ещё не скачан: программа скачает его при загрузке модели` +
        (size ? ` (около ${Math.round(size / MB)} МБ).` : ".");
    };
    form.addEventListener("change", showDownloadNote);
    const message = el("p", { class: "message" }, ...problems.map((p) => el("span", {}, p)));
    const save = async (event) => {
      event.preventDefault();
      const modelTier = new FormData(form).get("modelTier");
      try {
        await saveSettings({ ...settings, modelTier });
        settings = { ...settings, modelTier };
        try {
          tierState = await invoke("get_model_tier_state");
          showFacts();
          showDownloadNote();
        } catch {
          // The facts line keeps what it showed.
        }
        clear(message).append(
          el("span", {}, "Сохранено. Новая модель будет использована после перезагрузки модели. "),
          el("button", { type: "button", onclick: reload }, "Перезагрузить сейчас"),
        );
      } catch (error) {
        clear(message).append(el("span", {}, `Не удалось сохранить. ${explainError(error).text}`));
      }
    };
    const reload = async () => {
      try {
        clear(message).append(el("span", {}, "Перезагружаю модель…"));
        await whileIdle(() => invoke("reload_model"));
        dialog.close();
      } catch (error) {
        clear(message).append(el("span", {}, explainError(error).text));
      }
    };
    form.append(
      fieldset,
      downloadNote,
      factsLine,
      message,
      el(
        "div",
        { class: "actions" },
        el("button", { type: "submit", onclick: save }, "Сохранить"),
        el("button", { type: "button", class: "secondary", onclick: () => dialog.close() }, "Закрыть"),
      ),
    );
    clear(dialog).append(el("h2", {}, "Настройки"), form);
    showDownloadNote();
  }

  return { dialog, open };
}
