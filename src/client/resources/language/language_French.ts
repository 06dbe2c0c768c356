<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>CruiseCfgDialog</name>
    <message>
        <source>巡航设置</source>
        <translation>Paramètres de patrouille</translation>
    </message>
    <message>
        <source>预置点</source>
        <translation>Préréglage</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Nom du préréglage</translation>
    </message>
    <message>
        <source>巡航时间</source>
        <translation>Durée de patrouille</translation>
    </message>
    <message>
        <source>巡航速度</source>
        <translation>Vitesse de patrouille</translation>
    </message>
    <message>
        <source>增加</source>
        <translation>Ajouter</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quitter</translation>
    </message>
</context>
<context>
    <name>Dialog</name>
    <message>
        <source>关闭</source>
        <translation>Fermer</translation>
    </message>
</context>
<context>
    <name>LiveWidget</name>
    <message>
        <source>开启语音对讲</source>
        <translation>Démarrer l'interphone</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Arrêter l'interphone</translation>
    </message>
    <message>
        <source>开启语音对讲失败</source>
        <translation>Échec du démarrage de l'interphone</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Lire l'audio de la caméra</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Arrêter l'audio de la caméra</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>视频</source>
        <translation>Vidéo</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>确认</source>
        <translation>Confirmer</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Annuler</translation>
    </message>
</context>
<context>
    <name>OsdWidget</name>
    <message>
        <source>通道名OSD</source>
        <translation>OSD du canal</translation>
    </message>
    <message>
        <source>时间OSD</source>
        <translation>OSD de l'heure</translation>
    </message>
</context>
<context>
    <name>PlaybackWidget</name>
    <message>
        <source>播放摄像机音频</source>
        <translation>Lire l'audio de la caméra</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Arrêter l'audio de la caméra</translation>
    </message>
</context>
<context>
    <name>PtzAdvancedWidget</name>
    <message>
        <source>预置点</source>
        <translation>Préréglage</translation>
    </message>
    <message>
        <source>巡航</source>
        <translation>Patrouille</translation>
    </message>
    <message>
        <source>轨迹</source>
        <translation>Motif</translation>
    </message>
    <message>
        <source>收起</source>
        <translation>Réduire</translation>
    </message>
</context>
<context>
    <name>PtzBaseWidget</name>
    <message>
        <source>通道</source>
        <translation>Canal</translation>
    </message>
    <message>
        <source>展开</source>
        <translation>Développer</translation>
    </message>
    <message>
        <source>变倍</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>焦点</source>
        <translation>Mise au point</translation>
    </message>
    <message>
        <source>光圈</source>
        <translation>Iris</translation>
    </message>
    <message>
        <source>云台速度</source>
        <translation>Vitesse PTZ</translation>
    </message>
</context>
<context>
    <name>PtzControlWidget</name>
    <message>
        <source>云台控制</source>
        <translation>Contrôle PTZ</translation>
    </message>
</context>
<context>
    <name>PtzCruiseWidget</name>
    <message>
        <source>巡航</source>
        <translation>Patrouille</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>N°</translation>
    </message>
    <message>
        <source>巡航路径名称</source>
        <translation>Nom de la patrouille</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Définir</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Appeler</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Arrêter</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>巡航设置为空,请先添加预置点信息!</source>
        <translation>Les paramètres de patrouille sont vides, ajoutez d'abord des préréglages !</translation>
    </message>
</context>
<context>
    <name>PtzPresetWidget</name>
    <message>
        <source>预置点</source>
        <translation>Préréglage</translation>
    </message>
    <message>
        <source>预置点名称</source>
        <translation>Nom du préréglage</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Définir</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Appeler</translation>
    </message>
    <message>
        <source>温馨提示</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>清除</source>
        <translation>Effacer</translation>
    </message>
    <message>
        <source>添加预置点不能为空</source>
        <translation>Le numéro du préréglage ne peut pas être vide</translation>
    </message>
    <message>
        <source>添加预置点名称不能为空</source>
        <translation>Le nom du préréglage ne peut pas être vide</translation>
    </message>
</context>
<context>
    <name>PtzTrailWidget</name>
    <message>
        <source>轨迹</source>
        <translation>Motif</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>N°</translation>
    </message>
    <message>
        <source>调用</source>
        <translation>Appeler</translation>
    </message>
    <message>
        <source>轨迹路径名称</source>
        <translation>Nom du motif</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Arrêter l'enregistrement</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Démarrer l'enregistrement</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>流量</source>
        <translation>Flux</translation>
    </message>
    <message>
        <source>总量</source>
        <translation>Total</translation>
    </message>
</context>
<context>
    <name>SmartDecoder</name>
    <message>
        <source>车牌</source>
        <translation>Plaque</translation>
    </message>
</context>
<context>
    <name>TileWall</name>
    <message>
        <source>抓图成功</source>
        <translation>Capture réussie</translation>
    </message>
    <message>
        <source>抓图失败</source>
        <translation>Échec de la capture</translation>
    </message>
</context>
<context>
    <name>WndToolBar</name>
    <message>
        <source>取消放大</source>
        <translation>Annuler l'agrandissement</translation>
    </message>
    <message>
        <source>云台控制</source>
        <translation>Contrôle PTZ</translation>
    </message>
    <message>
        <source>显示AI智能规则和结果</source>
        <translation>Afficher les règles et résultats intelligents de l'IA</translation>
    </message>
    <message>
        <source>隐藏AI智能规则和结果</source>
        <translation>Masquer les règles et résultats intelligents de l'IA</translation>
    </message>
    <message>
        <source>抓图</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>开启语音对讲</source>
        <translation>Démarrer l'interphone</translation>
    </message>
    <message>
        <source>关闭语音对讲</source>
        <translation>Arrêter l'interphone</translation>
    </message>
    <message>
        <source>播放摄像机音频</source>
        <translation>Lire l'audio de la caméra</translation>
    </message>
    <message>
        <source>停止播放摄像机音频</source>
        <translation>Arrêter l'audio de la caméra</translation>
    </message>
    <message>
        <source>一键驱赶</source>
        <translation>Dissuasion en un clic</translation>
    </message>
</context>
</TS>
